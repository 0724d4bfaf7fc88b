/*
 * Drives the home page: it owns the background media, the updater and the game launch, and turns
 * their states into the texts and signals that QML binds to. start() must run before the
 * updater-dependent getters have anything to report; until then they answer with neutral values.
 * Updater news arrives through autoUpdaterStateChanged() and two signals, and all of it ends in
 * downloadIconChanged, on which the page reads the getters again. Slow work runs in detached
 * coroutines, which hold a QPointer and test it after each wait before they touch the object
 * again.
 */
#include "homepagestate.h"

#include "core/errorreport.h"
#include "log/logfile.h"
#include "notifications/folderview.h"
#include "notifications/notifications.h"
#include "pvecatalog.h"
#include "setup/gamefolder.h"
#include "updaterfactory.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace kelvra::home {
namespace {

// Takes a QPointer because the page, and the video it owns, may be destroyed while initialize() is
// awaited. Nothing may use video after the wait without the test.
QCoro::Task<> startVideo(QPointer<media::BackgroundVideo> video) {
    co_await video->initialize();
    if (!video)
        co_return;
    video->setLooping(true);
    video->setVolume(0.0);
    video->play();
}

} // namespace

// The text fields start with the same numbers as the value members, 50, 50 and 90, so the two
// agree before any stored setting is read. The launch gets changeGameFolder() as a callback, which
// lets it ask for the folder through the same dialog as the settings panel.
HomePageState::HomePageState(QObject *parent)
    : QObject(parent),
      m_videoController(media::mediaFactory().makeVideo(QStringLiteral("assets/background.mp4"))),
      m_menuMusicPlayer(media::mediaFactory().makeMusic()),
      m_mouseSensitivityXController(new TextFieldModel(QStringLiteral("50"), this)),
      m_mouseSensitivityYController(new TextFieldModel(QStringLiteral("50"), this)),
      m_fovController(new TextFieldModel(QStringLiteral("90"), this)),
      m_pveMissions(new OrderedTextMap(pveMissionEntries(), QString::fromUtf16(missionIconPrefix), this)),
      m_pveCharacters(
          new OrderedTextMap(pveCharacterEntries(), QString::fromUtf16(characterIconPrefix), this)),
      m_gameLaunch([this] { changeGameFolder(); }) {
    // The icon and the launcher-update properties all notify through downloadIconChanged, so a
    // rebuild reaches them only by this connection.
    connect(this, &HomePageState::rebuildRequested, this, &HomePageState::downloadIconChanged);
    connect(&m_gameLaunch, &launch::GameLaunch::runningChanged, this,
            &HomePageState::launchInProgressChanged);
    connect(&m_gameLaunch, &launch::GameLaunch::phaseChanged, this, &HomePageState::launchButtonTextChanged);
    // The button's text contains the download's figure in this phase alone; in the others an icon
    // change leaves it as it is.
    connect(this, &HomePageState::downloadIconChanged, this, [this] {
        if (m_gameLaunch.phase() == launch::LaunchPhase::WaitingForUpdate)
            emit launchButtonTextChanged();
    });
    // Fires once per check. The timeout has to announce a change, since the updater may have moved
    // on while the timer hid its state and will not signal again for that.
    m_checkingShown.setSingleShot(true);
    m_checkingShown.setInterval(kMinimumCheckingTime);
    connect(&m_checkingShown, &QTimer::timeout, this, &HomePageState::downloadIconChanged);
}

// Members go in reverse order of declaration, so m_gameLaunch is destroyed before the music player
// and the updater whose plain pointers launchGame() gave it.
HomePageState::~HomePageState() = default;

// The updater doubles as the mark that this has run: a second call returns at once, so the media
// and the reads are not started twice.
void HomePageState::start() {
    if (m_autoUpdater)
        return;
    m_autoUpdater = updaterFactory()([this](AutoUpdaterState state) { autoUpdaterStateChanged(state); });
    connect(m_autoUpdater.get(), &AutoUpdater::downloadProgressChanged, this,
            &HomePageState::downloadIconChanged);
    connect(m_autoUpdater.get(), &AutoUpdater::checkEnded, this, [this] {
        m_lastCheckEnded = QTime::currentTime();
        emit downloadIconChanged();
    });
    // A check already running when the updater is handed over may not have been announced through
    // the callback, so its least display time is started here as well.
    if (m_autoUpdater->state() == AutoUpdaterState::CheckingForUpdates)
        m_checkingShown.start();
    emit autoUpdaterChanged();
    emit rebuildRequested();
    startMedia();
    // Each read is handled on its own when it arrives; none waits for another.
    runDetached(loadNumber(Setting::MouseSensitivityX));
    runDetached(loadNumber(Setting::MouseSensitivityY));
    runDetached(loadNumber(Setting::FieldOfView));
    runDetached(loadSwitch(Setting::Subtitles));
    runDetached(loadSwitch(Setting::MenuMusic));
    runDetached(loadGameFolder());
}

void HomePageState::startMedia() {
    runDetached(startVideo(m_videoController.get()));
    // The player carries these out in this order once it is set up, so the volume is in place before
    // the first note.
    applyVolumeRule();
    m_menuMusicPlayer->setLooping(true);
    m_menuMusicPlayer->play(QStringLiteral("menu.mp3"));
}

// Switched off, the music is muted rather than stopped, so it plays on silently and switching it
// on needs only a new volume.
void HomePageState::applyVolumeRule() {
    m_menuMusicPlayer->setVolume(m_menuMusicEnabled ? 0.075 : 0.0);
}

void HomePageState::attachVideoOutput(QObject *videoOutput) {
    m_videoController->attachOutput(videoOutput);
}

void HomePageState::play() {
    if (m_currentHomePageState == CurrentHomePageState::MainPage)
        return;
    m_currentHomePageState = CurrentHomePageState::MainPage;
    emit currentHomePageStateChanged();
}

void HomePageState::setMainPageState(MainPageState state) {
    if (state == m_mainPageState)
        return;
    m_mainPageState = state;
    emit mainPageStateChanged();
}

// An empty key selects nothing, and a tap on the mission already selected emits no signal.
void HomePageState::selectMission(int index) {
    const QString key = m_pveMissions->keyAt(index);
    if (key.isEmpty() || key == m_mapToLoad)
        return;
    m_mapToLoad = key;
    emit mapToLoadChanged();
}

void HomePageState::selectCharacter(int index) {
    const QString key = m_pveCharacters->keyAt(index);
    if (key.isEmpty() || key == m_characterToLoad)
        return;
    m_characterToLoad = key;
    emit characterToLoadChanged();
}

// The updater pointer is null if start() has not run yet.
void HomePageState::launchGame() {
    m_gameLaunch.start({m_mapToLoad, m_characterToLoad}, m_menuMusicPlayer.get(), m_autoUpdater.get());
}

QString HomePageState::launchButtonText() const {
    switch (m_gameLaunch.phase()) {
    case launch::LaunchPhase::Idle:
        break;
    case launch::LaunchPhase::Preparing:
        return QStringLiteral("Launching…");
    case launch::LaunchPhase::WaitingForUpdate: {
        // The same figure as beside the update-status icon.
        const QString progress = getCurrentDownloadIcon().progressText;
        // With progressText "49 %" the button reads "Waiting for the game's update — 49 %"; with
        // no figure yet it ends in an ellipsis instead.
        const QString waiting = QStringLiteral("Waiting for the game's update");
        return progress.isEmpty() ? waiting + QStringLiteral("…")
                                  : waiting + QStringLiteral(" — ") + progress;
    }
    case launch::LaunchPhase::StartingGame:
        return QStringLiteral("Starting the game…");
    }
    return QStringLiteral("Launch PvE!");
}

QString HomePageState::launchButtonDescription() const {
    // QML of this Qt version cannot set the accessible busy state, so the description says it in words.
    return launchInProgress()
               ? QStringLiteral("Busy until the game has started; pressing again starts nothing.")
               : QString();
}

void HomePageState::changeGameFolder() {
    runDetached(chooseGameFolder());
}

void HomePageState::openLogFolder() {
    showFolder(LogFile::instance().folder(), QStringLiteral("log folder"));
}

QCoro::Task<> HomePageState::loadGameFolder() {
    QPointer<HomePageState> self(this);
    const std::optional<QString> folder = co_await setup::storedGameFolder();
    if (self && folder)
        self->setGameFolder(*folder);
}

// A cancel, or a folder without the game, returns before anything is stored. The shown folder
// changes only after the store has been awaited, and the closing message uses no member, so it
// appears even if the page has gone by then.
QCoro::Task<> HomePageState::chooseGameFolder() {
    QPointer<HomePageState> self(this);
    // The dialog is modal and holds the UI thread until it closes.
    const std::optional<QString> folder = setup::askForGameFolder(m_gameFolder);
    if (!folder)
        co_return;
    if (!setup::holdsGame(*folder)) {
        Notifications::instance().show(setup::kNoGameMessage);
        co_return;
    }
    const QString chosen = *folder;
    co_await setup::storeGameFolder(chosen);
    if (self)
        self->setGameFolder(chosen);
    Notifications::instance().show(QStringLiteral("Game folder set to %1").arg(chosen));
}

void HomePageState::setGameFolder(const QString &folder) {
    if (m_gameFolder == folder)
        return;
    m_gameFolder = folder;
    emit gameFolderChanged();
}

DownloadIcon HomePageState::getCurrentDownloadIcon() const {
    if (!m_autoUpdater)
        return downloadIconFor(std::nullopt);
    const AutoUpdaterState shown = shownUpdaterState();
    // The two differ only while the timer still holds the checking symbol. If a check fails after
    // 200 ms, the icon shows checking until 1000 ms, without the reason or progress, which belong
    // to the later state.
    if (shown != m_autoUpdater->state())
        return downloadIconFor(shown, {}, {}, m_lastCheckEnded);
    return downloadIconFor(shown, m_autoUpdater->failureReason(), m_autoUpdater->downloadProgress(),
                           m_lastCheckEnded);
}

// Needs m_autoUpdater to be set; both callers test it first.
AutoUpdaterState HomePageState::shownUpdaterState() const {
    return m_checkingShown.isActive() ? AutoUpdaterState::CheckingForUpdates : m_autoUpdater->state();
}

// Reads the updater's real state, not the shown one, so the text can be set while
// updateCheckShown() is still true.
QString HomePageState::launcherUpdateFailure() const {
    if (!m_autoUpdater || m_autoUpdater->state() != AutoUpdaterState::FailedToCheckForUpdates)
        return {};
    // Where the player installs the newer launcher, only the check could have failed.
    const QString what =
        launcherFromPackage() ? QStringLiteral("The check failed. ") : QStringLiteral("The update failed. ");
    return what + m_autoUpdater->failureReason();
}

bool HomePageState::updateCheckShown() const {
    return m_autoUpdater && shownUpdaterState() == AutoUpdaterState::CheckingForUpdates;
}

// A required version of 0 means that no newer launcher is asked for.
bool HomePageState::launcherFromPackage() const {
    return m_autoUpdater && m_autoUpdater->launcherDelivery() == platform::LauncherDelivery::Package &&
           m_autoUpdater->requiredLauncherVersion() != 0;
}

autoupdate::LauncherPackageGuide HomePageState::launcherPackageGuide() const {
    if (!launcherFromPackage())
        return {};
    return autoupdate::launcherPackageGuide(m_autoUpdater->requiredLauncherVersion());
}

void HomePageState::openLauncherDownloadPage() {
    const QUrl page = launcherPackageGuide().downloadPage;
    if (page.isEmpty() || QDesktopServices::openUrl(page))
        return;
    Notifications::instance().show(
        QStringLiteral("No web browser could be opened. The download page is %1").arg(page.toString()));
}

void HomePageState::retryUpdateCheck() {
    if (m_autoUpdater)
        m_autoUpdater->checkAgain();
}

// The timer starts before the signal, so that whoever reads the icon in response already gets the
// held checking state.
void HomePageState::autoUpdaterStateChanged(AutoUpdaterState state) {
    if (state == AutoUpdaterState::CheckingForUpdates)
        m_checkingShown.start();
    emit rebuildRequested();
    if (state == AutoUpdaterState::LauncherUpdateRequired && !m_launcherUpdateShown) {
        m_launcherUpdateShown = true;
        emit launcherUpdateRequired();
    }
    // A new check or a failed one leaves the page up, since neither shows that the launcher is
    // current. Only these two states withdraw it and allow a later request to be sent again.
    const bool launcherCurrent =
        state == AutoUpdaterState::UpdateInProgress || state == AutoUpdaterState::Done;
    if (launcherCurrent && m_launcherUpdateShown) {
        m_launcherUpdateShown = false;
        emit launcherUpdateWithdrawn();
    }
    runDetached(rebuildWhenPlayable());
}

// Each state change starts one of these, so several may wait at once; each only asks for another
// rebuild.
QCoro::Task<> HomePageState::rebuildWhenPlayable() {
    // An updater may announce a state from inside its own construction, before it is stored here.
    if (!m_autoUpdater)
        co_return;
    QPointer<HomePageState> self(this);
    // The answer itself does not matter: only that the updater has given one.
    co_await m_autoUpdater->canPlayGame();
    if (self)
        emit rebuildRequested();
}

} // namespace kelvra::home
