// Command-line arguments as text that keeps every byte. A device path is the system's bytes and
// need not be UTF-8, but Qt's own decoding of the command line turns such bytes into U+FFFD for
// good. Here each byte that is not part of valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF (no
// valid UTF-8 decodes to one), and ArgumentBytes turns it back into that byte.
#pragma once

#include <QStringList>
#include <string>

// The arguments after the program name. On Windows, where the command line is already UTF-16,
// Qt's.
QStringList CommandLineArguments(int argc, char* argv[]);

QString DecodeArgument(const std::string& bytes);
std::string ArgumentBytes(const QString& argument);
