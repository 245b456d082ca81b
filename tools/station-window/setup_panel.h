// The station's set-up: the profile every module is written with (the parameter table's fields,
// loaded from or saved to a settings file's [RFWrite] section), the ID range, the database, the
// station's name and the device patterns it watches. Each refusal shows next to its field before
// Start; read-only while a station runs; remembered per user between runs, never the password.
#pragma once

#include <QWidget>
#include <map>
#include <optional>

#include "tools/station-window/setup_check.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;

class SetupPanel : public QWidget {
    Q_OBJECT
public:
    explicit SetupPanel(QWidget* parent = nullptr);

    SetupInput Input() const;
    void SetInput(const SetupInput& input);
    // The PostgreSQL password typed, or taken out of a URL: in memory only.
    QString password() const;

    // The set-up judged; every refusal shown next to its field, and nothing when there is one.
    std::optional<CheckedSetup> Check();
    // The refusal shown next to `field`; empty when there is none.
    QString Refusal(const QString& field) const;
    // Every refusal shown, as "FIELD: TEXT".
    QStringList Refusals() const;

    void SetReadOnly(bool readOnly);

    // The profile from a settings file's [RFWrite] section; false, with the reason next to the file's
    // buttons, when it cannot be read. Keys it lacks leave their fields to the module.
    bool LoadProfile(const QString& file);
    // The profile into a settings file's [RFWrite] section, atomically; false, with the reason.
    bool SaveProfile(const QString& file);

    // The set-up as the operator left it, kept per user; never the password.
    void Remember() const;
    void Recall();

signals:
    // The operator pressed Enter in a field: start, as F5 does.
    void startAsked();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QLabel* label = nullptr;
        QWidget* editor = nullptr;
        QLabel* refusal = nullptr;
    };
    Row& AddRow(class QGridLayout* grid, const QString& field, QWidget* editor);
    void Retranslate();
    void FillLists();
    void ShowRefusals(const std::vector<SetupRefusal>& refusals);
    void TakePasswordOutOfDatabase();
    void PickSqliteFile();
    void PickProfileFile(bool save);

    std::map<QString, Row> rows_;  // by field name
    std::map<Field, QComboBox*> lists_;
    QLineEdit* frequency_;
    QLineEdit* target_;
    QLabel* localId_;
    QLineEdit* idRange_;
    QLineEdit* database_;
    QPushButton* pickFile_;
    QLineEdit* password_;
    QLabel* passwordLabel_;
    QLineEdit* name_;
    QPlainTextEdit* watch_;
    QPushButton* load_;
    QPushButton* save_;
    QGroupBox* profileGroup_;
    QGroupBox* stationGroup_;
};
