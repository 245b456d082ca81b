// The configuration window: the port controls, the write-side fields, the read-back fields, the
// status line and both indicators. It owns the serial control, the serial link and the exchange
// controller, shows what they report and routes the operator's actions to them; it holds no
// protocol logic of its own.
#pragma once

#include <QDialog>
#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/field_names.h"
#include "protocol/module_exchange.h"
#include "serial/module_session.h"
#include "serial/port_resolver.h"
#include "serial/serial_link.h"
#include "settings/settings_file.h"

class ExchangeOutcomeSignal;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class MessagePresenter;

// Control ids of the window.
enum ConfigControl : int {
    kIdcSerialControl = 1000,
    kIdcSendText = 1001,
    kIdcReceiveLog = 1002,
    kIdcWrite = 1004,
    kIdcPortList = 1013,
    kIdcBaudList = 1014,
    kIdcPortButton = 1018,
    kIdcStatus = 1026,
    kIdcResultIcon = 1030,
    kIdcRead = 1033,
    kIdcFrequency = 1034,
    kIdcLocalId = 1035,
    kIdcFrequencyReadBack = 1036,
    kIdcLocalIdReadBack = 1037,
    kIdcPower = 1038,
    kIdcPowerReadBack = 1039,
    kIdcRfRate = 1040,
    kIdcRfRateReadBack = 1041,
    kIdcVersion = 1042,
    kIdcUartFormat = 1043,
    kIdcBand = 1044,
    kIdcBandReadBack = 1045,
    kIdcUartFormatReadBack = 1046,
    kIdcUartRate = 1047,
    kIdcUartRateReadBack = 1048,
    kIdcTargetAddress = 1049,
    kIdcTargetAddressReadBack = 1050,
    kIdcInstructions = 1051,
    kIdcPortIndicator = 1052,
    kIdcTitle = 1053,
    kIdcBandLabel = 1056,
    kIdcFrequencyReadBackLabel = 1057,
};

// The About item of the system menu.
inline constexpr unsigned kIdmAboutBox = 0x10;

class CConfigDlg : public QDialog, public ExchangeDisplay, public PortPanel {
    Q_OBJECT
public:
    explicit CConfigDlg(MessagePresenter& presenter, QWidget* parent = nullptr);
    ~CConfigDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    CMSComm& comm() { return session_->comm(); }
    CModuleExchange& exchange() { return session_->exchange(); }
    // How each exchange ended.
    ExchangeOutcomeSignal& outcomes() { return *outcomes_; }
    // The window's context menu, which stands in for the system menu where windows have none.
    QMenu* systemMenu() const { return systemMenu_; }

    // Runs the initialisation before the window first shows.
    void setVisible(bool visible) override;

    // ExchangeDisplay
    bool ExchangeFromWindow() override;
    RFSettings CurrentSettings() const override;
    void Refresh() override;  // also PortPanel's
    void SetStatusText(const std::string& text) override;
    void SetResultIcon(int iconId) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowReadBack(const RFReadBack& readBack) override;
    void ResetReadBack() override;

    // PortPanel
    int SelectedPortEntry() const override;
    int SelectedBaudEntry() const override;
    void SetPortIndicator(int iconId) override;
    void SetPortButtonText(const std::string& text) override;
    void ShowWarning(const std::string& text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A new language: every text of the window is shown again in it.
    void changeEvent(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void OnInitDialog();
    void Route();
    // The About item: in config_dlg_system_menu_win.cpp or config_dlg_system_menu_other.cpp.
    void CreateSystemMenu();
    // The About item's text in the language now in use.
    void RetranslateSystemMenu();
    // The language items of the context menu: switch at once, remembered for the next start.
    void CreateLanguageMenu();

    // Runs a handler of a window message: an error of the serial control ends it with a box.
    void ShowingErrorBox(const std::function<void()>& handler);
    // The same for the notifications of lists and buttons, which are not delivered while an
    // exchange of the fields runs.
    void OnControlNotification(const std::function<void()>& handler);
    // The box a handler's error of the serial control ends with.
    void ShowCommError(const std::string& description);

    void OnExchangeEnded(const ExchangeOutcome& outcome);
    // Marks the read-back fields given and takes the mark off the others.
    void MarkDifferences(const std::vector<Field>& differing);
    // The local ID and target address fields as the write took them ("007" shows as "7").
    void ShowWrittenAddresses(const RFSettings& written);
    void OnBandChanged();
    void OnInstructions();
    void OnVersion();
    void OnSysCommand(unsigned commandId);
    void OnOK();

    // Every bound value in the saving or the loading direction; false when a field failed.
    bool UpdateData(bool save);
    void UpdatePortListTips();

    QComboBox* list(int id) const;
    QLineEdit* edit(int id) const;
    // Puts a set from the settings file into the write-side fields and lists; an index a list
    // lacks leaves it with no selection.
    void ShowStored(const RFSettings& stored);

    MessagePresenter& presenter_;
    QHash<int, QWidget*> controls_;
    QMenu* systemMenu_ = nullptr;
    bool initialised_ = false;
    bool exchanging_ = false;
    // Why the last acknowledged set was not saved, until the exchange has ended and said so.
    std::optional<std::string> unsavedReason_;

    // What each COM entry stands for: the settings file's pins, else the machine's ports in order.
    ComNumbering ports_;
    CSettingsFile settingsFile_;
    std::unique_ptr<ExchangeOutcomeSignal> outcomes_;
    std::unique_ptr<ModuleSession> session_;

    // Bound values, in exchange order.
    std::string sendText_;
    std::string receiveLog_;
    uint32_t localId_ = 0;
    std::string frequency_;
    std::string frequencyReadBack_;
    std::string notReadShown_;  // the frequency read-back's "not read" in the language it was shown in
    uint32_t localIdReadBack_ = 0;
    uint32_t targetAddress_ = 0;
    uint32_t targetAddressReadBack_ = 0;
};
