// Saves the two sets of saved_sets.h in turn through the settings file, without end, and writes a
// byte to standard output after each save. A test kills it at random moments.
// Usage: settings_saver FILE
#include <unistd.h>

#include "saved_sets.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    CSettingsFile file(argv[1]);
    for (unsigned i = 0;; ++i) {
        file.Save(kSavedSets[i % 2]);
        if (::write(STDOUT_FILENO, "s", 1) != 1) return 1;
    }
}
