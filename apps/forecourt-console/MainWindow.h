// The console's window: the forecourt in the middle, the unpaid sales on the right, the event
// log below, the operator's actions in the menus and the toolbar (with their keys), and the
// connection's state in the status bar. The layout, popup mode, beep and language are kept in
// the settings when the window closes.
#pragma once

#include <QActionGroup>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <map>

#include "Autopilot.h"
#include "ConsoleOptions.h"
#include "ConsoleSettings.h"
#include "EventLog.h"
#include "ForecourtView.h"
#include "Operator.h"
#include "SalesPanel.h"
#include "Session.h"
#include "TileEvents.h"

namespace console {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const ConsoleOptions& options, ConsoleSettings& settings);

    // Logs on; the forecourt is read as soon as the logon succeeds.
    void Start();

    // The window as it looks now, saved as a PNG; false when it could not be written.
    bool SaveScreenshot(const QString& file, QSize* size = nullptr);

    Session& Link() { return *session_; }
    ForecourtView& View() { return *view_; }
    SalesPanel& Sales() { return *sales_; }
    EventLog& Log() { return *log_; }
    Operator& Actions() { return *operator_; }
    Autopilot& Pilot() { return *autopilot_; }
    TileEvents& Tiles() { return *tiles_; }

    // The connection's line in the status bar.
    QString LinkText() const { return linkLabel_->text(); }

    // The actions by what they do (tests trigger them as an operator would).
    QAction* AuthoriseAllCallingAction() const { return authoriseAll_; }
    QAction* AllStopAction() const { return allStop_; }
    QAction* LockAction() const { return lock_; }
    QAction* ClearAction() const { return clear_; }
    QAction* LockAndClearAction() const { return lockAndClear_; }
    QAction* LanguageAction(Language language) const { return languageActions_.at(language); }
    QAction* PopupAction(PopupSetting popup) const { return popupActions_.at(popup); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void MakeActions();
    void MakeMenus();
    void Retranslate();
    void ChooseLanguage(Language language);
    void LoadForecourt();
    void FollowTiles();
    void OnLinkChanged(console::Link state);
    // The status bar's line for the state (also after a change of language).
    void ShowLink(console::Link state);
    void UpdateCounts();
    void UpdateEnabled();
    void SaveSettings();

    ConsoleOptions options_;
    ConsoleSettings& settings_;
    Session* session_;
    ForecourtView* view_;
    SalesPanel* sales_;
    EventLog* log_;
    TileEvents* tiles_;
    std::unique_ptr<Operator> operator_;
    Autopilot* autopilot_;

    QDockWidget* salesDock_;
    QDockWidget* logDock_;
    QToolBar* toolbar_;
    QLabel* linkLabel_;
    QLabel* countsLabel_;

    QMenu* fileMenu_ = nullptr;
    QMenu* forecourtMenu_ = nullptr;
    QMenu* salesMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* authoriseAll_ = nullptr;
    QAction* allStop_ = nullptr;
    QAction* autoAuthorise_ = nullptr;
    QAction* autoClear_ = nullptr;
    QAction* lock_ = nullptr;
    QAction* clear_ = nullptr;
    QAction* lockAndClear_ = nullptr;
    QAction* beep_ = nullptr;
    std::map<PopupSetting, QAction*> popupActions_;
    std::map<Language, QAction*> languageActions_;

    bool loading_ = false;  // the forecourt is being read: old deliveries are not news
    int32_t lastLogonFailure_ = 0;
};

}  // namespace console
