#include "ui/config_dlg.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

#include "protocol/parameter_fields.h"
#include "protocol/parameter_tables.h"
#include "protocol/translatable.h"
#include "protocol/unsigned_field.h"
#include "res/dialog_templates.h"
#include "serial/comm_error.h"
#include "serial/exchange_outcome_signal.h"
#include "serial/ms_comm.h"
#include "serial/port_errors.h"
#include "settings/port_pins.h"
#include "ui/about_dlg.h"
#include "ui/application_title.h"
#include "ui/data_exchange.h"
#include "ui/dialog_builder.h"
#include "ui/dialog_fonts.h"
#include "ui/difference_mark.h"
#include "ui/message_presenter.h"
#include "ui/resource_icons.h"
#include "ui/window_language.h"

namespace {

constexpr uint32_t kNotReadId = 99999;
constexpr const char* kNotReadFrequency = QV880_TRANSLATE_NOOP("qv880", "未读取");
constexpr const char* kStandbyFrequency = "standby";

// The lists of each list field: the write-side list and the read-back list beside it.
struct ListControls {
    Field field;
    int writeId;
    int readBackId;
};
constexpr ListControls kListControls[] = {
    {Field::kBand, kIdcBand, kIdcBandReadBack},
    {Field::kRfRate, kIdcRfRate, kIdcRfRateReadBack},
    {Field::kPower, kIdcPower, kIdcPowerReadBack},
    {Field::kUartRate, kIdcUartRate, kIdcUartRateReadBack},
    {Field::kUartFormat, kIdcUartFormat, kIdcUartFormatReadBack},
};

const ListControls& ControlsOf(Field field) {
    for (const ListControls& c : kListControls) {
        if (c.field == field) return c;
    }
    return kListControls[0];  // not reached: every list field has its lists
}

// The read-back control that shows a field.
int ReadBackControlOf(Field field) {
    switch (ParameterFieldOf(field).kind) {
        case FieldKind::kList:
            return ControlsOf(field).readBackId;
        case FieldKind::kFrequency:
            return kIdcFrequencyReadBack;
        case FieldKind::kAddress:
            break;
    }
    return field == Field::kLocalId ? kIdcLocalIdReadBack : kIdcTargetAddressReadBack;
}

// A read-back list's entry meaning "standby": its table's size plus one.
int StandbyEntryOf(Field field) { return StandbyEntry(ParameterFieldOf(field).size); }

constexpr int kFirstPortEntry = 0;    // "COM1"
constexpr int kDefaultBaudEntry = 5;  // "9600"

constexpr const char* kInstructionsCaption = QV880_TRANSLATE_NOOP("qv880", "说明!");
constexpr const char* kInstructionsText =
    QV880_TRANSLATE_NOOP("qv880",
                         "说明:1 串口状态显示绿色图型<开>,表示串口工作.\n\n"
                         "     2 每次设置成功后,RF参数会自动保存.\n\n"
                         "     3 每次正确写入后,软件会自动读取一次参数并显示.\n\n"
                         "     4 ID未读取时显示99999.\n\n");

constexpr const char* kVersionCaption = QV880_TRANSLATE_NOOP("qv880", "关于!");
constexpr const char* kVersionText = QV880_TRANSLATE_NOOP("qv880",
                                                          "\n版本:V1.2\n\n"
                                                          "时间:2012-09-28\n\n"
                                                          "型号:QV880-232 射频模块\n\n"
                                                          "更改:添加57.6K 115.2K参数设置");

// The instructions promise that every acknowledged set is saved; when it is not, the operator must
// know, or the next start brings back an older set.
constexpr const char* kNotSavedText = QV880_TRANSLATE_NOOP("qv880", "RF参数未能保存!");

// The serial link names the port button and warns in these texts; they are marked here, where
// the window shows them, as serial/ knows nothing of languages.
[[maybe_unused]] constexpr const char* kSerialLinkTexts[] = {
    QV880_TRANSLATE_NOOP("qv880", "OPEN COM"),
    QV880_TRANSLATE_NOOP("qv880", "CLOSE COM"),
    QV880_TRANSLATE_NOOP("qv880", "cannot open serial port"),
};

constexpr int kTitlePointSize = 15;
const char* const kTitleFace = "黑体";

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A device path in the system's bytes, for display.
QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

CConfigDlg::CConfigDlg(MessagePresenter& presenter, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      presenter_(presenter),
      ports_({}, PinPlace(kSettingsFileName)),
      settingsFile_(kSettingsFileName) {
    controls_ = BuildDialog(*this, res::ConfigDialogTemplate()).controls;
    setWindowIcon(ResourceIcon(res::kApplicationIconId));

    outcomes_ = std::make_unique<ExchangeOutcomeSignal>();
    session_ =
        std::make_unique<ModuleSession>([this](int port) { return ports_(port); },
                                        ModuleSession::Parts{*this, *this, settingsFile_, outcomes_.get()});
    systemMenu_ = new QMenu(this);
    Route();
}

CConfigDlg::~CConfigDlg() {
    // Nothing the session signals while it goes may reach a handler any more.
    session_->disconnect(this);
    outcomes_->disconnect(this);
}

// ---- Routing ---------------------------------------------------------------------------------

void CConfigDlg::Route() {
    // Buttons and lists, then the reply timer, the serial control and the system menu.
    auto onClick = [this](int id, std::function<void()> handler) {
        connect(static_cast<QPushButton*>(control(id)), &QPushButton::clicked, this,
                [this, handler] { OnControlNotification(handler); });
    };
    // activated, not currentIndexChanged: only the operator's choice counts, not the program's
    // own selections and not text typed into the box's edit part.
    auto onSelect = [this](int id, std::function<void()> handler) {
        connect(list(id), &QComboBox::activated, this, [this, handler] { OnControlNotification(handler); });
    };

    onClick(kIdcWrite, [this] {
        MarkDifferences({});
        exchange().StartWrite();
    });
    onClick(kIdcRead, [this] { exchange().StartRead(); });
    onClick(kIdcPortButton, [this] { session_->link().Toggle(); });
    onSelect(kIdcPortList, [this] { session_->link().Open(); });
    onSelect(kIdcBaudList, [this] { session_->link().Open(); });
    onSelect(kIdcBand, [this] { OnBandChanged(); });
    onClick(kIdcInstructions, [this] { OnInstructions(); });
    onClick(kIdcVersion, [this] { OnVersion(); });
    // An error while the control's own notification is handled reaches no one: the rest of the
    // handling is skipped and the window carries on. One in the reply timer's handler is shown, as
    // in any handler of a window message.
    connect(session_.get(), &ModuleSession::commFailed, this,
            [this](SessionStep step, const std::string& why) {
                if (step == SessionStep::kTimeout) ShowCommError(why);
            });
    connect(outcomes_.get(), &ExchangeOutcomeSignal::ended, this, &CConfigDlg::OnExchangeEnded);
    connect(systemMenu_, &QMenu::triggered, this, [this](QAction* chosen) {
        ShowingErrorBox([this, chosen] { OnSysCommand(chosen->data().toUInt()); });
    });

    list(kIdcPortList)->view()->installEventFilter(this);
}

void CConfigDlg::ShowingErrorBox(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const CommError& error) {
        ShowCommError(error.description());
    }
}

void CConfigDlg::ShowCommError(const std::string& description) {
    presenter_.Show(this, Utf8(description), ApplicationTitle(), BoxIcon::kStop);
}

void CConfigDlg::OnControlNotification(const std::function<void()>& handler) {
    if (exchanging_) return;
    ShowingErrorBox(handler);
}

// ---- Initialisation --------------------------------------------------------------------------

void CConfigDlg::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CConfigDlg::OnInitDialog() {
    UpdateData(false);

    for (const ListControls& c : kListControls) SelectListEntry(list(c.readBackId), StandbyEntryOf(c.field));
    SelectListEntry(list(kIdcPortList), kFirstPortEntry);
    SelectListEntry(list(kIdcBaudList), kDefaultBaudEntry);

    localIdReadBack_ = kNotReadId;
    targetAddressReadBack_ = kNotReadId;
    notReadShown_ = frequencyReadBack_ = Translated(kNotReadFrequency).toStdString();

    // One read of the settings file for the fields and for the ports it pins.
    const ProfileSnapshot profile = ProfileSnapshot::Read(settingsFile_.path());
    ShowStored(settingsFile_.Load(profile));
    ports_ = ComNumbering(PinnedDevices(MappedPorts(profile)), PinPlace(settingsFile_.path()));
    OnBandChanged();
    // The write-side fields take their values from the settings file here, and only here: later
    // refreshes leave what the operator types alone.
    UpdateData(false);

    CreateSystemMenu();
    CreateLanguageMenu();
    setWindowIcon(ResourceIcon(res::kApplicationIconId));
    control(kIdcTitle)->setFont(TemplateFont(QString::fromUtf8(kTitleFace), kTitlePointSize));
    control(kIdcTitle)->update();

    ShowingErrorBox([this] { session_->link().Open(); });
    control(kIdcInstructions)->setFocus();
}

// ---- Handlers --------------------------------------------------------------------------------

void CConfigDlg::MarkDifferences(const std::vector<Field>& differing) {
    for (const Field field : kAllFields) {
        const bool differs = std::find(differing.begin(), differing.end(), field) != differing.end();
        MarkDifference(control(ReadBackControlOf(field)), differs);
    }
}

void CConfigDlg::OnExchangeEnded(const ExchangeOutcome& outcome) {
    // A write's read-back: what the module holds against what it acknowledged. A plain read has
    // nothing to be held against.
    if (outcome.end == ExchangeEnd::kReadBack && outcome.written)
        MarkDifferences(DifferingFields(*outcome.written, *outcome.readBack));
    if (outcome.end == ExchangeEnd::kAcknowledged) {
        if (outcome.written) ShowWrittenAddresses(*outcome.written);
        // The exchange runs on to its read-back; the operator hears of the save when it has ended.
        if (outcome.saved && !outcome.saved->kept) unsavedReason_ = outcome.saved->reason;
        return;
    }
    if (!unsavedReason_) return;
    const QString reason = Utf8(*std::exchange(unsavedReason_, std::nullopt));
    const QString file = QFileInfo(Utf8(settingsFile_.path())).absoluteFilePath();
    presenter_.Show(this, Translated(kNotSavedText) + "\n\n" + file + "\n" + reason, ApplicationTitle(),
                    BoxIcon::kStop);
}

void CConfigDlg::ShowWrittenAddresses(const RFSettings& written) {
    // Fields are rewritten from their bound numbers, as the window has always shown them, but only
    // a field that still holds the number written: text typed since is the operator's to keep.
    const QScopedValueRollback<bool> exchanging(exchanging_, true);
    for (const auto& [id, value] :
         {std::pair{kIdcLocalId, written.localId}, std::pair{kIdcTargetAddress, written.targetAddress}}) {
        QLineEdit* field = edit(id);
        if (ParseUnsignedField(field->text().toStdString()) == value) field->setText(QString::number(value));
    }
}

void CConfigDlg::OnBandChanged() {
    const int band = list(kIdcBand)->currentIndex();
    if (band >= 0 && band < static_cast<int>(kBands.size())) {
        SetControlText(control(kIdcBandLabel), kBands[band].label);
    }
    Refresh();
}

void CConfigDlg::OnInstructions() { ShowMessage(kInstructionsText, kInstructionsCaption); }

void CConfigDlg::OnVersion() { ShowMessage(kVersionText, kVersionCaption); }

void CConfigDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == kIdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CConfigDlg::OnOK() {
    if (UpdateData(true)) accept();
}

void CConfigDlg::keyPressEvent(QKeyEvent* event) {
    // Return, or Enter with or without the keypad modifier: each is the default dialog command,
    // as QDialog treats them.
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool keypadEnter = event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier);
    if (enterKey && (event->modifiers() == Qt::NoModifier || keypadEnter)) {
        // A focused push button takes Enter itself; anywhere else Enter is the dialog's OK.
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible()) {
                QDialog::keyPressEvent(event);
                return;
            }
        }
        ShowingErrorBox([this] { OnOK(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConfigDlg::CreateLanguageMenu() {
    // Each language by its own name, so an operator who cannot read the other finds the way back.
    auto* languages = new QActionGroup(this);
    systemMenu_->addSeparator();
    for (const auto& [name, ownName] : {std::pair{"zh", "中文"}, std::pair{"en", "English"}}) {
        const QLocale language = *LanguageNamed(QString::fromLatin1(name));
        QAction* action = systemMenu_->addAction(QString::fromUtf8(ownName));
        action->setCheckable(true);
        action->setActionGroup(languages);
        action->setChecked(LanguageName(LanguageInUse()) == QLatin1String(name));
        connect(action, &QAction::triggered, this, [language] {
            UseLanguage(language);
            RememberLanguage(QString::fromLatin1(kConfigProgramName), language);
        });
    }
}

void CConfigDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        RetranslateDialog(*this);
        if (initialised_) {
            RetranslateSystemMenu();
            // The frequency read-back's "not read" is a bound value, not a control's text.
            if (frequencyReadBack_ == notReadShown_) {
                notReadShown_ = frequencyReadBack_ = Translated(kNotReadFrequency).toStdString();
                Refresh();
            }
        }
    }
    QDialog::changeEvent(event);
}

void CConfigDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (!systemMenu_->isEmpty()) systemMenu_->popup(event->globalPos());
}

bool CConfigDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == list(kIdcPortList)->view()) UpdatePortListTips();
    return QDialog::eventFilter(watched, event);
}

// ---- Bound values ----------------------------------------------------------------------------

bool CConfigDlg::UpdateData(bool save) {
    // Restored, not cleared, at the end: a refresh may run inside an exchange, from a
    // notification that arrives while the exchange's prompt is open.
    const QScopedValueRollback<bool> exchanging(exchanging_, true);
    DataExchange dx(save ? DataExchange::Direction::kSave : DataExchange::Direction::kLoad, presenter_, this,
                    ApplicationTitle());
    dx.Text(edit(kIdcSendText), sendText_);
    dx.Text(edit(kIdcReceiveLog), receiveLog_);
    dx.Unsigned(edit(kIdcLocalId), localId_);
    dx.Text(edit(kIdcFrequency), frequency_);
    dx.Text(edit(kIdcFrequencyReadBack), frequencyReadBack_);
    dx.Unsigned(edit(kIdcLocalIdReadBack), localIdReadBack_);
    dx.Unsigned(edit(kIdcTargetAddress), targetAddress_);
    dx.Unsigned(edit(kIdcTargetAddressReadBack), targetAddressReadBack_);
    return dx.ok();
}

bool CConfigDlg::ExchangeFromWindow() { return UpdateData(true); }

RFSettings CConfigDlg::CurrentSettings() const {
    RFSettings settings{};
    settings.frequencyText = frequency_;
    settings.localId = localId_;
    settings.targetAddress = targetAddress_;
    for (const ListControls& c : kListControls)
        settings.*ParameterFieldOf(c.field).index = list(c.writeId)->currentIndex();
    return settings;
}

void CConfigDlg::Refresh() {
    // Only what the program itself changes; the frequency, local ID and target address fields
    // keep whatever the operator has typed.
    sendText_ = session_->exchange().sendText();
    receiveLog_ = session_->exchange().receiveLog();
    const QScopedValueRollback<bool> exchanging(exchanging_, true);
    DataExchange dx(DataExchange::Direction::kLoad, presenter_, this, ApplicationTitle());
    dx.Text(edit(kIdcSendText), sendText_);
    dx.Text(edit(kIdcReceiveLog), receiveLog_);
    dx.Text(edit(kIdcFrequencyReadBack), frequencyReadBack_);
    dx.Unsigned(edit(kIdcLocalIdReadBack), localIdReadBack_);
    dx.Unsigned(edit(kIdcTargetAddressReadBack), targetAddressReadBack_);
}

void CConfigDlg::SetStatusText(const std::string& text) { SetControlText(control(kIdcStatus), text); }

void CConfigDlg::SetResultIcon(int iconId) { SetControlIcon(control(kIdcResultIcon), iconId); }

void CConfigDlg::ShowMessage(const std::string& text, const std::string& caption) {
    presenter_.Show(this, Translated(text), Translated(caption), BoxIcon::kNone);
}

void CConfigDlg::ShowReadBack(const RFReadBack& readBack) {
    for (const ListControls& c : kListControls)
        SelectListEntry(list(c.readBackId), readBack.*ParameterFieldOf(c.field).entry);
    localIdReadBack_ = readBack.localId;
    targetAddressReadBack_ = readBack.targetAddress;
    if (readBack.frequencyText) frequencyReadBack_ = *readBack.frequencyText;
}

void CConfigDlg::ResetReadBack() {
    MarkDifferences({});  // a new read: nothing it shows has been compared yet
    SelectListEntry(list(kIdcRfRateReadBack), StandbyEntryOf(Field::kRfRate));
    SelectListEntry(list(kIdcPowerReadBack), StandbyEntryOf(Field::kPower));
    localIdReadBack_ = kNotReadId;
    frequencyReadBack_ = kStandbyFrequency;
}

// ---- Port panel ------------------------------------------------------------------------------

int CConfigDlg::SelectedPortEntry() const { return list(kIdcPortList)->currentIndex(); }

int CConfigDlg::SelectedBaudEntry() const { return list(kIdcBaudList)->currentIndex(); }

void CConfigDlg::SetPortIndicator(int iconId) {
    QWidget* indicator = control(kIdcPortIndicator);
    SetControlIcon(indicator, iconId);
    const int port = SelectedPortEntry() + 1;
    const PortDevice device = comm().ResolvePort(port);
    const QString state = iconId == kIconPortOpen ? QStringLiteral("open") : QStringLiteral("closed");
    indicator->setToolTip(
        device.path.empty() ? Utf8(NoSuchPortError(port, device).description())
                            : QStringLiteral("COM%1 = %2, %3").arg(port).arg(LocalPath(device.path), state));
}

void CConfigDlg::UpdatePortListTips() {
    QComboBox* ports = list(kIdcPortList);
    const std::vector<PortDevice> devices = ports_.First(ports->count());
    for (int entry = 0; entry < ports->count(); ++entry) {
        const PortDevice& device = devices[entry];
        ports->setItemData(entry,
                           device.path.empty() ? Utf8(NoSuchPortError(entry + 1, device).description())
                                               : LocalPath(device.path),
                           Qt::ToolTipRole);
    }
}

void CConfigDlg::SetPortButtonText(const std::string& text) { SetControlText(control(kIdcPortButton), text); }

void CConfigDlg::ShowWarning(const std::string& text) {
    presenter_.Show(this, Translated(text), ApplicationTitle(), BoxIcon::kExclamation);
}

// ---- Settings file ---------------------------------------------------------------------------

void CConfigDlg::ShowStored(const RFSettings& stored) {
    frequency_ = stored.frequencyText;
    localId_ = stored.localId;
    targetAddress_ = stored.targetAddress;
    for (const ListControls& c : kListControls)
        SelectListEntry(list(c.writeId), stored.*ParameterFieldOf(c.field).index);
}

// ---- Controls --------------------------------------------------------------------------------

QComboBox* CConfigDlg::list(int id) const { return static_cast<QComboBox*>(control(id)); }

QLineEdit* CConfigDlg::edit(int id) const { return static_cast<QLineEdit*>(control(id)); }
