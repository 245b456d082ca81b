#include "tools/station-window/setup_panel.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "production/station_defaults.h"
#include "settings/settings_file.h"
#include "tools/station-window/station_texts.h"

namespace {

QSettings UserSettings() { return QSettings(QStringLiteral("qv880"), QStringLiteral("qv880-station")); }

QLabel* RefusalLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
    label->setPalette(red);
    label->setWordWrap(true);
    label->hide();
    return label;
}

bool IsPostgresql(const QString& database) {
    return database.trimmed().startsWith(QLatin1String("postgres"), Qt::CaseInsensitive);
}

}  // namespace

SetupPanel::SetupPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);

    profileGroup_ = new QGroupBox(this);
    auto* profile = new QGridLayout(profileGroup_);
    for (const Field field : kAllFields) {
        const ParameterField& f = ParameterFieldOf(field);
        QWidget* editor = nullptr;
        switch (f.kind) {
            case FieldKind::kList: {
                auto* list = new QComboBox(profileGroup_);
                lists_[field] = list;
                editor = list;
                break;
            }
            case FieldKind::kFrequency:
                editor = frequency_ = new QLineEdit(profileGroup_);
                break;
            case FieldKind::kAddress:
                if (field == Field::kLocalId) {
                    editor = localId_ = new QLabel(profileGroup_);
                } else {
                    editor = target_ = new QLineEdit(profileGroup_);
                }
                break;
        }
        AddRow(profile, QString::fromLatin1(FieldName(field)), editor);
    }
    auto* files = new QWidget(profileGroup_);
    auto* fileButtons = new QHBoxLayout(files);
    fileButtons->setContentsMargins(0, 0, 0, 0);
    load_ = new QPushButton(files);
    save_ = new QPushButton(files);
    fileButtons->addWidget(load_);
    fileButtons->addWidget(save_);
    fileButtons->addStretch();
    AddRow(profile, QString::fromLatin1(kFromIniField), files);
    connect(load_, &QPushButton::clicked, this, [this] { PickProfileFile(false); });
    connect(save_, &QPushButton::clicked, this, [this] { PickProfileFile(true); });
    column->addWidget(profileGroup_);

    stationGroup_ = new QGroupBox(this);
    auto* station = new QGridLayout(stationGroup_);
    idRange_ = new QLineEdit(stationGroup_);
    AddRow(station, QString::fromLatin1(kIdRangeField), idRange_);

    auto* databaseRow = new QWidget(stationGroup_);
    auto* databaseLayout = new QHBoxLayout(databaseRow);
    databaseLayout->setContentsMargins(0, 0, 0, 0);
    database_ = new QLineEdit(databaseRow);
    pickFile_ = new QPushButton(databaseRow);
    databaseLayout->addWidget(database_, 1);
    databaseLayout->addWidget(pickFile_);
    AddRow(station, QString::fromLatin1(kDatabaseField), databaseRow);
    connect(pickFile_, &QPushButton::clicked, this, &SetupPanel::PickSqliteFile);
    connect(database_, &QLineEdit::editingFinished, this, &SetupPanel::TakePasswordOutOfDatabase);

    password_ = new QLineEdit(stationGroup_);
    password_->setEchoMode(QLineEdit::Password);
    password_->setObjectName(QStringLiteral("password"));
    Row& passwordRow = AddRow(station, QStringLiteral("password"), password_);
    passwordLabel_ = passwordRow.label;
    const auto showPassword = [this] {
        const bool postgresql = IsPostgresql(database_->text());
        password_->setVisible(postgresql);
        passwordLabel_->setVisible(postgresql);
    };
    connect(database_, &QLineEdit::textChanged, this, showPassword);
    showPassword();

    name_ = new QLineEdit(stationGroup_);
    AddRow(station, QString::fromLatin1(kNameField), name_);
    watch_ = new QPlainTextEdit(stationGroup_);
    watch_->setTabChangesFocus(true);
    watch_->setFixedHeight(watch_->fontMetrics().lineSpacing() * 3 + 2 * watch_->frameWidth() + 8);
    AddRow(station, QString::fromLatin1(kWatchField), watch_);
    column->addWidget(stationGroup_);
    column->addStretch();

    for (QLineEdit* edit : {frequency_, target_, idRange_, database_, name_, password_})
        connect(edit, &QLineEdit::returnPressed, this, &SetupPanel::startAsked);

    Retranslate();
    // What a new operator finds: the defaults a station takes from the command line too.
    SetupInput defaults;
    defaults.database = DefaultDatabaseUrl().mid(QStringLiteral("sqlite:").size());
    defaults.watch = DefaultWatchPatterns();
    SetInput(defaults);
}

SetupPanel::Row& SetupPanel::AddRow(QGridLayout* grid, const QString& field, QWidget* editor) {
    const int line = grid->rowCount();
    Row& row = rows_[field];
    row.label = new QLabel(editor->parentWidget());
    row.editor = editor;
    row.refusal = RefusalLabel(editor->parentWidget());
    row.refusal->setObjectName(field + QStringLiteral("-refusal"));
    if (editor->objectName().isEmpty()) editor->setObjectName(field);
    row.label->setBuddy(editor);
    grid->addWidget(row.label, line, 0);
    grid->addWidget(editor, line, 1);
    grid->addWidget(row.refusal, line + 1, 1);
    grid->setColumnStretch(1, 1);
    return row;
}

void SetupPanel::FillLists() {
    for (const auto& [field, list] : lists_) {
        const int chosen = list->currentIndex();
        const ParameterField& f = ParameterFieldOf(field);
        list->clear();
        list->addItem(tr("the module's own"));
        for (int i = 0; i < f.size; ++i) list->addItem(QString::fromUtf8(f.compactTexts[i]));
        list->setCurrentIndex(std::max(0, chosen));
    }
}

void SetupPanel::Retranslate() {
    profileGroup_->setTitle(tr("Profile written to every module"));
    stationGroup_->setTitle(tr("Station"));
    for (const Field field : kAllFields)
        rows_[QString::fromLatin1(FieldName(field))].label->setText(FieldLabel(field) + u':');
    FillLists();
    frequency_->setPlaceholderText(tr("the module's own, or MHz such as 433.5"));
    target_->setPlaceholderText(tr("the module's own, or 0–65535"));
    localId_->setText(tr("the next of the ID range"));
    rows_[QString::fromLatin1(kFromIniField)].label->setText(tr("Settings file:"));
    load_->setText(tr("Load…"));
    save_->setText(tr("Save…"));
    rows_[QString::fromLatin1(kIdRangeField)].label->setText(tr("ID range:"));
    idRange_->setPlaceholderText(tr("FIRST-LAST, such as 1000-1999"));
    rows_[QString::fromLatin1(kDatabaseField)].label->setText(tr("Database:"));
    database_->setPlaceholderText(tr("a SQLite file, or postgresql://USER@HOST/DATABASE"));
    pickFile_->setText(tr("SQLite file…"));
    passwordLabel_->setText(tr("Password:"));
    password_->setPlaceholderText(tr("kept only while the program runs"));
    rows_[QString::fromLatin1(kNameField)].label->setText(tr("Station name:"));
    name_->setPlaceholderText(tr("this computer's name"));
    rows_[QString::fromLatin1(kWatchField)].label->setText(tr("Watched devices:"));
    watch_->setPlaceholderText(tr("one pattern a line, such as /dev/ttyUSB*"));
}

SetupInput SetupPanel::Input() const {
    SetupInput input;
    for (const auto& [field, list] : lists_) input.lists[field] = list->currentIndex() - 1;
    input.frequency = frequency_->text();
    input.target = target_->text();
    input.idRange = idRange_->text();
    input.database = database_->text();
    input.name = name_->text();
    input.watch = watch_->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    return input;
}

void SetupPanel::SetInput(const SetupInput& input) {
    for (const auto& [field, list] : lists_) {
        // An index no entry has (a settings file edited by hand) leaves the field to the module.
        const auto chosen = input.lists.find(field);
        const int entry = chosen == input.lists.end() ? 0 : chosen->second + 1;
        list->setCurrentIndex(entry >= 0 && entry < list->count() ? entry : 0);
    }
    frequency_->setText(input.frequency);
    target_->setText(input.target);
    idRange_->setText(input.idRange);
    database_->setText(input.database);
    TakePasswordOutOfDatabase();
    name_->setText(input.name);
    watch_->setPlainText(input.watch.join(u'\n'));
}

QString SetupPanel::password() const { return password_->text(); }

std::optional<CheckedSetup> SetupPanel::Check() {
    TakePasswordOutOfDatabase();
    CheckedSetup checked = CheckSetup(Input());
    ShowRefusals(checked.refusals);
    if (!checked.refusals.empty()) return std::nullopt;
    return checked;
}

void SetupPanel::ShowRefusals(const std::vector<SetupRefusal>& refusals) {
    for (auto& [field, row] : rows_) {
        if (field == QLatin1String(kFromIniField)) continue;  // the file's own, until the next load
        row.refusal->clear();
        row.refusal->hide();
    }
    for (const SetupRefusal& refusal : refusals) {
        Row& row = rows_[refusal.field];
        row.refusal->setText(refusal.text);
        row.refusal->show();
    }
}

QStringList SetupPanel::Refusals() const {
    QStringList refusals;
    for (const auto& [field, row] : rows_) {
        if (!row.refusal->isHidden()) refusals << field + QStringLiteral(": ") + row.refusal->text();
    }
    return refusals;
}

QString SetupPanel::Refusal(const QString& field) const {
    const auto row = rows_.find(field);
    return row == rows_.end() || row->second.refusal->isHidden() ? QString() : row->second.refusal->text();
}

void SetupPanel::SetReadOnly(bool readOnly) {
    profileGroup_->setEnabled(!readOnly);
    stationGroup_->setEnabled(!readOnly);
}

void SetupPanel::TakePasswordOutOfDatabase() {
    const std::optional<SplitPassword> split = TakePasswordOutOfUrl(database_->text());
    if (!split) return;
    database_->setText(split->url);
    password_->setText(split->password);
}

void SetupPanel::PickSqliteFile() {
    const QString file = QFileDialog::getSaveFileName(
        this, tr("The station's SQLite database"), database_->text(),
        tr("SQLite databases (*.db *.sqlite);;All files (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) database_->setText(file);
}

void SetupPanel::PickProfileFile(bool save) {
    const QString filter = tr("Settings files (*.ini);;All files (*)");
    const QString file = save ? QFileDialog::getSaveFileName(this, tr("Save the profile"),
                                                             QString::fromLatin1(kSettingsFileName), filter)
                              : QFileDialog::getOpenFileName(this, tr("Load a profile"), QString(), filter);
    if (file.isEmpty()) return;
    if (save) {
        SaveProfile(file);
    } else {
        LoadProfile(file);
    }
}

bool SetupPanel::LoadProfile(const QString& file) {
    Row& row = rows_[QString::fromLatin1(kFromIniField)];
    row.refusal->hide();
    // A missing file would read as one holding the defaults, and a FIFO would hold the window.
    QFile readable(file);
    if (!QFileInfo(file).isFile() || !readable.open(QIODevice::ReadOnly)) {
        row.refusal->setText(tr("%1 cannot be read: give a settings file").arg(file));
        row.refusal->show();
        return false;
    }
    readable.close();
    SettingsChoice choice;
    std::vector<Field> missing;
    std::string problem;
    if (!choice.LoadFromFile(QFile::encodeName(file).toStdString(), missing, problem)) {
        row.refusal->setText(
            tr("%1 holds a value no list has (%2)").arg(file, QString::fromStdString(problem)));
        row.refusal->show();
        return false;
    }
    SetupInput input = Input();
    const RFSettings& s = choice.settings();
    for (auto& [field, index] : input.lists)
        index = choice.IsGiven(field) ? s.*(ParameterFieldOf(field).index) : -1;
    input.frequency = choice.IsGiven(Field::kFrequency) ? QString::fromStdString(s.frequencyText) : QString();
    input.target = choice.IsGiven(Field::kTarget) ? QString::number(s.targetAddress) : QString();
    SetInput(input);
    return true;
}

bool SetupPanel::SaveProfile(const QString& file) {
    Row& row = rows_[QString::fromLatin1(kFromIniField)];
    row.refusal->hide();
    const std::optional<CheckedSetup> checked = Check();
    if (!checked) return false;
    const SettingsChoice& profile = checked->profile;
    for (const Field field : kAllFields) {
        if (field != Field::kLocalId && !profile.IsGiven(field)) {
            row.refusal->setText(tr("Choose every value to save them: a settings file holds all of them"));
            row.refusal->show();
            return false;
        }
    }
    RFSettings settings = profile.CheckableSettings();
    settings.localId = static_cast<uint32_t>(checked->settings.range.first);
    const SaveResult saved = CSettingsFile(QFile::encodeName(file).toStdString()).Save(settings);
    if (!saved.kept) {
        row.refusal->setText(tr("%1 cannot be written (%2)").arg(file, QString::fromStdString(saved.reason)));
        row.refusal->show();
    }
    return saved.kept;
}

void SetupPanel::Remember() const {
    QSettings settings = UserSettings();
    const SetupInput input = Input();
    settings.beginGroup(QStringLiteral("setup"));
    for (const auto& [field, index] : input.lists)
        settings.setValue(QString::fromLatin1(FieldName(field)), index);
    settings.setValue(QStringLiteral("frequency"), input.frequency);
    settings.setValue(QStringLiteral("target"), input.target);
    settings.setValue(QStringLiteral("id-range"), input.idRange);
    // Never a password: the field holds none (it is taken out as the operator leaves the field).
    const std::optional<SplitPassword> split = TakePasswordOutOfUrl(input.database);
    settings.setValue(QStringLiteral("db"), split ? split->url : input.database);
    settings.setValue(QStringLiteral("name"), input.name);
    settings.setValue(QStringLiteral("watch"), input.watch);
}

void SetupPanel::Recall() {
    QSettings settings = UserSettings();
    settings.beginGroup(QStringLiteral("setup"));
    if (!settings.contains(QStringLiteral("db"))) return;  // never run: the defaults stay
    SetupInput input;
    for (const Field field : kAllFields) {
        const QString key = QString::fromLatin1(FieldName(field));
        if (ParameterFieldOf(field).kind == FieldKind::kList)
            input.lists[field] = settings.value(key, -1).toInt();
    }
    input.frequency = settings.value(QStringLiteral("frequency")).toString();
    input.target = settings.value(QStringLiteral("target")).toString();
    input.idRange = settings.value(QStringLiteral("id-range")).toString();
    input.database = settings.value(QStringLiteral("db")).toString();
    input.name = settings.value(QStringLiteral("name")).toString();
    input.watch = settings.value(QStringLiteral("watch")).toStringList();
    SetInput(input);
}

void SetupPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}
