/*
 * Builds the console window and wires its parts together. The Session's logon and link changes
 * drive forecourt loading, the event log and the status bar. TileEvents turns each pump and tank
 * tile's changes into panel updates and log lines. The Operator carries out the commands from the
 * menus, toolbar and sales panel, and the Autopilot works on the same objects. Settings are read
 * once in the constructor to check the popup, beep and language actions and to restore the layout,
 * and are written back on close, while Retranslate rebuilds every translated text, including the
 * status line and the counts.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>

#include "DeliveryReader.h"
#include "States.h"

namespace console {
namespace {

// This base size is applied before any saved geometry or command-line size, and either of those
// overrides it.
constexpr QSize kDefaultSize(1280, 800);

// Why a logon failed, for the log and the status bar: "-5, <the component's text for it>".
QString LogonFailure(Varnel::Quendril& component, int32_t result) {
    return QStringLiteral("%1, %2").arg(result).arg(component.ResultString(result));
}

}  // namespace

MainWindow::MainWindow(const ConsoleOptions& options, ConsoleSettings& settings)
    : options_(options), settings_(settings) {
    // The session is made first because the view takes its component, and the operator, the log
    // and the status bar all read from it.
    session_ = new Session(options_, this);
    view_ = new ForecourtView(session_->Component());
    setCentralWidget(view_);

    sales_ = new SalesPanel(options_.clientId);
    salesDock_ = new QDockWidget;
    salesDock_->setObjectName(QStringLiteral("sales"));
    salesDock_->setWidget(sales_);
    addDockWidget(Qt::RightDockWidgetArea, salesDock_);
    // The sales take the whole right-hand column; the log lies under the forecourt only.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);

    log_ = new EventLog;
    // The log follows the component directly, besides the lines this window and the Operator add
    // to it.
    log_->Follow(session_->Component());
    logDock_ = new QDockWidget;
    logDock_->setObjectName(QStringLiteral("log"));
    logDock_->setWidget(log_);
    addDockWidget(Qt::BottomDockWidgetArea, logDock_);

    // Tile events must exist before the Autopilot, which is given a reference to them. Their tiles
    // are followed later, in FollowTiles, once the view has made them.
    tiles_ = new TileEvents(this);
    // The Operator holds references to the session, view, panel and log, so it is made only after
    // all four exist.
    operator_ = std::make_unique<Operator>(*session_, *view_, *sales_, *log_);
    autopilot_ = new Autopilot(*operator_, *view_, *sales_, *tiles_, options_.clientId, this);

    linkLabel_ = new QLabel;
    countsLabel_ = new QLabel;
    statusBar()->addWidget(linkLabel_, 1);
    statusBar()->addPermanentWidget(countsLabel_);

    MakeActions();
    MakeMenus();

    // Each successful logon reloads the forecourt, and the view's TilesMade signal then hooks
    // every new tile into TileEvents.
    connect(session_, &Session::Ready, this, &MainWindow::LoadForecourt);
    connect(session_, &Session::StateChanged, this, &MainWindow::OnLinkChanged);
    connect(view_, &ForecourtView::TilesMade, this, &MainWindow::FollowTiles);
    connect(tiles_, &TileEvents::OfflineSweep, session_, &Session::NoticeOfflineSweep);
    connect(tiles_, &TileEvents::PumpState, this,
            [this](Varnel::VQPump* pump, int16_t state, int16_t previous) {
                // An offline pump's deliveries leave the panel at once. A calling pump is logged
                // only when it changes into calling, not on every repeated report of that state.
                if (state == kPumpOffline) sales_->DropPump(pump->ID());
                if (state == kPumpCalling && previous != kPumpCalling)
                    log_->Add(Tr(Text::kLogCalling).arg(pump->Number()));
            });
    connect(tiles_, &TileEvents::PumpSale, this,
            [this](Varnel::VQPump* pump, const Sale& sale, bool first) {
                sales_->Take(sale);
                // Every sale reaches the panel, but only the first report of a delivery made
                // outside LoadForecourt is logged, so deliveries that already existed when the
                // forecourt was read do not fill the log.
                if (first && !loading_) {
                    const QLocale locale;
                    log_->Add(Tr(Text::kLogDeliveryCompleted)
                                  .arg(pump->Number())
                                  .arg(sale.deliveryId)
                                  .arg(locale.toString(sale.volume, 'f', sale.volumeDecimals))
                                  .arg(locale.toCurrencyString(sale.value, locale.currencySymbol(),
                                                               sale.valueDecimals)));
                }
            });
    connect(tiles_, &TileEvents::TankState, this,
            [this](Varnel::VQTank* tank, int16_t, int32_t alarms) {
                // Only a nonzero alarm value is logged; the tank's state argument is ignored here.
                if (alarms != 0) log_->Add(Tr(Text::kLogTankAlarm).arg(tank->Number()).arg(alarms));
            });
    // The panel's buttons pass their selected ids to the same Operator calls that the F6–F8
    // actions use.
    connect(sales_, &SalesPanel::LockRequested, this,
            [this](const std::vector<int32_t>& ids) { operator_->Lock(ids); });
    connect(sales_, &SalesPanel::ClearRequested, this,
            [this](const std::vector<int32_t>& ids) { operator_->Clear(ids); });
    connect(sales_, &SalesPanel::LockAndClearRequested, this,
            [this](const std::vector<int32_t>& ids) { operator_->LockAndClear(ids); });

    // MakeActions must already have run, because at() throws std::out_of_range for a setting that
    // is missing from popupActions_.
    const PopupSetting popup = settings_.Popup();
    popupActions_.at(popup)->setChecked(true);
    view_->SetPopup(popup);
    beep_->setChecked(settings_.Beep());
    view_->SetBeep(settings_.Beep());
    // Both autopilot toggles start from the single command-line option. Unlike beep and popup,
    // they are neither read from nor written to the settings.
    autoAuthorise_->setChecked(options_.autopilot);
    autoClear_->setChecked(options_.autopilot);
    autopilot_->SetAuthorise(options_.autopilot);
    autopilot_->SetClear(options_.autopilot);

    // SetLanguage comes before Retranslate so that Tr returns texts in the chosen language.
    // setChecked does not emit triggered, so the stored choice is not written back.
    const Language language = settings_.ChosenLanguage();
    SetLanguage(language);
    languageActions_.at(language)->setChecked(true);
    Retranslate();

    // Layout precedence, lowest first: the built-in size and dock widths, then the saved geometry
    // and dock state, then a valid command-line size. For example, a saved 1600×900 window with a
    // windowSize of 1024×768 opens at 1024×768.
    resize(kDefaultSize);
    resizeDocks({salesDock_}, {500}, Qt::Horizontal);
    resizeDocks({logDock_}, {240}, Qt::Vertical);
    if (!settings_.Geometry().isEmpty()) restoreGeometry(settings_.Geometry());
    if (!settings_.WindowState().isEmpty()) restoreState(settings_.WindowState());
    if (options_.windowSize.isValid()) resize(options_.windowSize);
    // Sets the status line and the actions' enabled state for the session's current state before
    // any link signal arrives.
    ShowLink(session_->State());
}

void MainWindow::Start() {
    session_->Start();
}

void MainWindow::MakeActions() {
    // Every action is parented to the window and connected on triggered. For the checkable ones,
    // the slot's bool receives the new checked state.
    auto make = [this](const QKeySequence& key, auto slot) {
        auto* action = new QAction(this);
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    quit_ = make(QKeySequence::Quit, [this] { close(); });
    authoriseAll_ = make(QKeySequence(Qt::Key_F5), [this] { operator_->AuthoriseAllCalling(); });
    allStop_ = make(QKeySequence(Qt::Key_F12), [this] { operator_->AllStop(); });
    lock_ = make(QKeySequence(Qt::Key_F6), [this] { operator_->Lock(sales_->SelectedIds()); });
    clear_ = make(QKeySequence(Qt::Key_F7), [this] { operator_->Clear(sales_->SelectedIds()); });
    lockAndClear_ =
        make(QKeySequence(Qt::Key_F8), [this] { operator_->LockAndClear(sales_->SelectedIds()); });
    autoAuthorise_ = make(QKeySequence(), [this](bool on) { autopilot_->SetAuthorise(on); });
    autoClear_ = make(QKeySequence(), [this](bool on) { autopilot_->SetClear(on); });
    autoAuthorise_->setCheckable(true);
    autoClear_->setCheckable(true);
    beep_ = make(QKeySequence(), [this](bool on) {
        view_->SetBeep(on);
        settings_.SetBeep(on);
    });
    beep_->setCheckable(true);

    // The group makes the popup choices mutually exclusive. popupActions_ is keyed by setting, so
    // the menus, Retranslate and the constructor reach each action by value.
    auto* popups = new QActionGroup(this);
    for (PopupSetting p : {PopupSetting::kNever, PopupSetting::kSometimes, PopupSetting::kAlways,
                           PopupSetting::kPreset}) {
        QAction* action = make(QKeySequence(), [this, p] {
            view_->SetPopup(p);
            settings_.SetPopup(p);
        });
        action->setCheckable(true);
        popups->addAction(action);
        popupActions_[p] = action;
    }
    auto* languages = new QActionGroup(this);
    for (Language l : kLanguages) {
        QAction* action = make(QKeySequence(), [this, l] { ChooseLanguage(l); });
        action->setCheckable(true);
        action->setText(LanguageName(l));  // always in its own language
        languages->addAction(action);
        languageActions_[l] = action;
    }
}

void MainWindow::MakeMenus() {
    // Menus are created with empty titles; Retranslate, which the constructor calls after this,
    // gives them their text.
    fileMenu_ = menuBar()->addMenu(QString());
    fileMenu_->addAction(quit_);

    forecourtMenu_ = menuBar()->addMenu(QString());
    forecourtMenu_->addAction(authoriseAll_);
    forecourtMenu_->addAction(allStop_);
    forecourtMenu_->addSeparator();
    forecourtMenu_->addAction(autoAuthorise_);
    forecourtMenu_->addAction(autoClear_);

    salesMenu_ = menuBar()->addMenu(QString());
    salesMenu_->addAction(lock_);
    salesMenu_->addAction(clear_);
    salesMenu_->addAction(lockAndClear_);

    settingsMenu_ = menuBar()->addMenu(QString());
    popupMenu_ = settingsMenu_->addMenu(QString());
    // Iterating the map lists the entries in key order, not in the order MakeActions created them.
    for (auto& [setting, action] : popupActions_) popupMenu_->addAction(action);
    settingsMenu_->addAction(beep_);
    languageMenu_ = settingsMenu_->addMenu(QString());
    for (auto& [language, action] : languageActions_) languageMenu_->addAction(action);

    toolbar_ = addToolBar(QString());
    // saveState and restoreState find the toolbar by its object name, and the two docks are named
    // for the same reason.
    toolbar_->setObjectName(QStringLiteral("actions"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar_->setMovable(false);
    for (QAction* action : {authoriseAll_, allStop_}) toolbar_->addAction(action);
    toolbar_->addSeparator();
    for (QAction* action : {lock_, clear_, lockAndClear_}) toolbar_->addAction(action);

    viewMenu_ = menuBar()->addMenu(QString());
    viewMenu_->addAction(salesDock_->toggleViewAction());
    viewMenu_->addAction(logDock_->toggleViewAction());
    viewMenu_->addAction(toolbar_->toggleViewAction());
    // These shortcuts go on the docks' toggle actions, so Ctrl+1 and Ctrl+2 show or hide the sales
    // and the log.
    salesDock_->toggleViewAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    logDock_->toggleViewAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
}

void MainWindow::Retranslate() {
    // The title includes the server text, so it is rebuilt on every change of language.
    setWindowTitle(Tr(Text::kWindowTitle).arg(session_->ServerText()));
    fileMenu_->setTitle(Tr(Text::kMenuFile));
    forecourtMenu_->setTitle(Tr(Text::kMenuForecourt));
    salesMenu_->setTitle(Tr(Text::kMenuSales));
    settingsMenu_->setTitle(Tr(Text::kMenuSettings));
    popupMenu_->setTitle(Tr(Text::kPopupMode));
    languageMenu_->setTitle(Tr(Text::kMenuLanguage));
    viewMenu_->setTitle(Tr(Text::kMenuView));
    // Language actions are not listed here because their text is set once, in MakeActions.
    const std::pair<QAction*, Text> texts[] = {
        {quit_, Text::kQuit},
        {authoriseAll_, Text::kAuthoriseAllCalling},
        {allStop_, Text::kAllStop},
        {autoAuthorise_, Text::kAutoAuthorise},
        {autoClear_, Text::kAutoClear},
        {lock_, Text::kLock},
        {clear_, Text::kClear},
        {lockAndClear_, Text::kLockAndClear},
        {beep_, Text::kBeepOnCalling},
        {popupActions_.at(PopupSetting::kNever), Text::kPopupNever},
        {popupActions_.at(PopupSetting::kSometimes), Text::kPopupSometimes},
        {popupActions_.at(PopupSetting::kAlways), Text::kPopupAlways},
        {popupActions_.at(PopupSetting::kPreset), Text::kPopupPreset},
    };
    for (const auto& [action, text] : texts) action->setText(Tr(text));
    salesDock_->setWindowTitle(Tr(Text::kUnpaidSales));
    logDock_->setWindowTitle(Tr(Text::kEventLog));
    toolbar_->setWindowTitle(Tr(Text::kToolbar));
    view_->Retranslate();
    sales_->Retranslate();
    // The status line and the counts are built from translated patterns, so they are redrawn as
    // well.
    ShowLink(session_->State());
    UpdateCounts();
}

void MainWindow::ChooseLanguage(Language language) {
    SetLanguage(language);
    // Unlike the startup path, a language chosen from the menu is stored in the settings.
    settings_.SetChosenLanguage(language);
    Retranslate();
}

void MainWindow::FollowTiles() {
    // Runs once the view has made its tiles. Each pump and tank is followed so that TileEvents
    // reports its changes, and the counts then show the new totals.
    for (Varnel::VQPump* pump : view_->Pumps()) tiles_->Follow(pump);
    for (Varnel::VQTank* tank : view_->Tanks()) tiles_->Follow(tank);
    UpdateCounts();
}

void MainWindow::LoadForecourt() {
    // While loading_ is set, the deliveries offered below still reach the panel but are not logged
    // as completed.
    loading_ = true;
    // The panel is emptied first, so it is refilled only with the deliveries this load offers.
    sales_->DropAll();
    int32_t rc = view_->Load();
    // The loop stops at the first failure. If Load returns nonzero, no pump's deliveries are
    // offered; if the third of five pumps fails, the fourth and fifth are skipped.
    for (size_t i = 0; rc == 0 && i < view_->Pumps().size(); ++i) {
        rc = OfferPumpDeliveries(*session_->Component(), view_->Pumps()[i]->ID());
    }
    // The flag is cleared before Check, so later sales are logged normally whatever Check does
    // with the result.
    loading_ = false;
    session_->Check(rc);
    UpdateCounts();
}

void MainWindow::OnLinkChanged(console::Link state) {
    const QString server = session_->ServerText();
    switch (state) {
        case Link::kNotConnected: {
            // Logged once per result, not at every retry.
            const int32_t rc = session_->LastLogonResult();
            // For example, retries failing with -5, -5, -5 log one line. A zero result resets the
            // remembered value, so a later -5 is logged again, and so is a change to -6.
            if (rc != 0 && rc != lastLogonFailure_) {
                log_->Add(Tr(Text::kLogLogonFailed)
                              .arg(server, LogonFailure(*session_->Component(), rc)));
            }
            lastLogonFailure_ = rc;
            break;
        }
        case Link::kConnected:
            log_->Add(Tr(Text::kLogLoggedOn).arg(server).arg(session_->ClientId()));
            break;
        case Link::kBroken:
        case Link::kLost:
            // The tiles are offline and have dropped their deliveries: so does the panel.
            log_->Add(Tr(state == Link::kBroken ? Text::kLogBroken : Text::kLogSessionLost));
            sales_->DropAll();
            break;
        case Link::kReconnected:
            log_->Add(Tr(Text::kLogReconnected));
            break;
    }
    ShowLink(state);
}

void MainWindow::ShowLink(console::Link state) {
    const QString server = session_->ServerText();
    // Only the time of day of Since is shown, in the locale's short format.
    const QString since = QLocale().toString(session_->Since().time(), QLocale::ShortFormat);
    QString text, colour;
    switch (state) {
        case Link::kNotConnected: {
            const int32_t rc = session_->LastLogonResult();
            // A zero result means no logon has failed, so the plain not-connected text is shown
            // instead of a failure.
            if (rc == 0) {
                text = Tr(Text::kNotConnected);
            } else {
                text = Tr(Text::kLogonFailed).arg(server, LogonFailure(*session_->Component(), rc));
            }
            colour = QStringLiteral("#b00000");
            break;
        }
        case Link::kConnected:
            text = Tr(Text::kConnected).arg(server);
            colour = QStringLiteral("#006000");
            break;
        case Link::kBroken:
            text = Tr(Text::kConnectionBroken).arg(since);
            colour = QStringLiteral("#b00000");
            break;
        case Link::kLost:
            text = Tr(Text::kSessionLost).arg(since);
            colour = QStringLiteral("#a05a00");
            break;
        case Link::kReconnected:
            text = Tr(Text::kReconnected).arg(server, since);
            colour = QStringLiteral("#006000");
            break;
    }
    linkLabel_->setText(text);
    linkLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(colour));
    // The enabled state is refreshed on every status update, including the one Retranslate
    // triggers.
    UpdateEnabled();
}

void MainWindow::UpdateEnabled() {
    // Only the five forecourt and sales commands and the panel's buttons depend on the session.
    // Quit, the autopilot toggles and the settings stay available.
    const bool usable = session_->Usable();
    for (QAction* action : {authoriseAll_, allStop_, lock_, clear_, lockAndClear_})
        action->setEnabled(usable);
    sales_->SetUsable(usable);
}

void MainWindow::UpdateCounts() {
    countsLabel_->setText(
        Tr(Text::kSiteCounts).arg(view_->Pumps().size()).arg(view_->Tanks().size()));
}

bool MainWindow::SaveScreenshot(const QString& file, QSize* size) {
    // grab renders the window as it is now. If size is given, it receives the image's pixel size
    // even when the save fails.
    const QImage image = grab().toImage();
    if (size != nullptr) *size = image.size();
    return image.save(file, "PNG");
}

void MainWindow::SaveSettings() {
    settings_.SetGeometry(saveGeometry());
    settings_.SetWindowState(saveState());
    settings_.Sync();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Geometry and dock state are stored and synced on every close event, before the base handler
    // runs.
    SaveSettings();
    QMainWindow::closeEvent(event);
}

}  // namespace console
