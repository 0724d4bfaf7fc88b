#pragma once

#include "autoupdate/autoupdater.h"
#include "autoupdate/launcherpackageguide.h"
#include "downloadicon.h"
#include "launch/gamelaunch.h"
#include "media/mediaplayers.h"
#include "orderedtextmap.h"
#include "textfieldmodel.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kelvra::home {

/// Everything the home page shows: the settings as shown and edited, the PvE selection, which panel
/// and content are up, the background media and the auto-updater. The page lays itself out from these
/// properties and forwards the user's actions here; the rules for values, texts and stored settings
/// live in this class.
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The background video behind the whole page.
    Q_PROPERTY(kelvra::media::BackgroundVideo *videoController READ videoController CONSTANT FINAL)
    /// The menu music; stopped and released by a game launch.
    Q_PROPERTY(kelvra::media::MenuMusicPlayer *menuMusicPlayer READ menuMusicPlayer CONSTANT FINAL)
    /// Which panel is shown: the title panel until "PLAY", then the main panel for good.
    Q_PROPERTY(CurrentHomePageState currentHomePageState READ currentHomePageState NOTIFY
                   currentHomePageStateChanged FINAL)
    /// Which content the main panel shows under its top bar.
    Q_PROPERTY(MainPageState mainPageState READ mainPageState WRITE setMainPageState NOTIFY
                   mainPageStateChanged FINAL)
    /// Mouse sensitivity X, 1 to 100.
    Q_PROPERTY(
        double mouseSensitivityXValue READ mouseSensitivityXValue NOTIFY mouseSensitivityXValueChanged FINAL)
    /// Mouse sensitivity Y, 1 to 100.
    Q_PROPERTY(
        double mouseSensitivityYValue READ mouseSensitivityYValue NOTIFY mouseSensitivityYValueChanged FINAL)
    /// Field of view, 60 to 110.
    Q_PROPERTY(double fovValue READ fovValue NOTIFY fovValueChanged FINAL)
    /// Whether the game shows subtitles.
    Q_PROPERTY(bool subtitlesEnabled READ subtitlesEnabled NOTIFY subtitlesEnabledChanged FINAL)
    /// Whether the menu music is heard.
    Q_PROPERTY(bool menuMusicEnabled READ menuMusicEnabled NOTIFY menuMusicEnabledChanged FINAL)
    /// The auto-updater, made once by start(); null before.
    Q_PROPERTY(kelvra::AutoUpdater *autoUpdater READ autoUpdater NOTIFY autoUpdaterChanged FINAL)
    /// Text of the X sensitivity field.
    Q_PROPERTY(kelvra::home::TextFieldModel *mouseSensitivityXController READ mouseSensitivityXController
                   CONSTANT FINAL)
    /// Text of the Y sensitivity field.
    Q_PROPERTY(kelvra::home::TextFieldModel *mouseSensitivityYController READ mouseSensitivityYController
                   CONSTANT FINAL)
    /// Text of the field-of-view field.
    Q_PROPERTY(kelvra::home::TextFieldModel *fovController READ fovController CONSTANT FINAL)
    /// Key of the selected mission.
    Q_PROPERTY(QString mapToLoad READ mapToLoad NOTIFY mapToLoadChanged FINAL)
    /// The missions, key to title, in the order of their tiles.
    Q_PROPERTY(kelvra::home::OrderedTextMap *pveMissions READ pveMissions CONSTANT FINAL)
    /// Key of the selected character.
    Q_PROPERTY(QString characterToLoad READ characterToLoad NOTIFY characterToLoadChanged FINAL)
    /// The characters, key to display name, in the order of their tiles.
    Q_PROPERTY(kelvra::home::OrderedTextMap *pveCharacters READ pveCharacters CONSTANT FINAL)
    /// The update-status icon for the updater's state, read afresh at every rebuild and as a download
    /// progresses. A check shows its symbol for kMinimumCheckingTime at least, so that one run again
    /// which fails at once, as before, is seen to have run.
    Q_PROPERTY(kelvra::home::DownloadIcon currentDownloadIcon READ getCurrentDownloadIcon NOTIFY
                   downloadIconChanged FINAL)
    /// The launcher-update page's line when the update has failed ("The update failed. " and the
    /// reason, or "The check failed. " when the newer launcher comes from the package); empty while it
    /// runs.
    Q_PROPERTY(QString launcherUpdateFailure READ launcherUpdateFailure NOTIFY downloadIconChanged FINAL)
    /// Whether the launcher-update page guides the player to the newer launcher's package instead of
    /// showing the installer's download: a newer launcher is required on a platform whose launcher
    /// comes from the system's package.
    Q_PROPERTY(bool launcherFromPackage READ launcherFromPackage NOTIFY downloadIconChanged FINAL)
    /// Whether an update check is shown as running: while it runs, and for kMinimumCheckingTime at least,
    /// as the update-status icon shows it, so that "Try again" or "Check again" that ends as before is
    /// seen to have run.
    Q_PROPERTY(bool updateCheckShown READ updateCheckShown NOTIFY downloadIconChanged FINAL)
    /// What the launcher-update page says while launcherFromPackage holds.
    Q_PROPERTY(kelvra::autoupdate::LauncherPackageGuide launcherPackageGuide READ launcherPackageGuide NOTIFY
                   downloadIconChanged FINAL)
    /// Whether a game launch is running: from "Launch PvE!" until the tool has really started or the
    /// launch fails.
    Q_PROPERTY(bool launchInProgress READ launchInProgress NOTIFY launchInProgressChanged FINAL)
    /// The launch button's text: "Launch PvE!", or what a running launch is doing: "Launching…",
    /// "Waiting for the game's update — 49 %" with the download's progress as the update-status icon
    /// shows it, "Starting the game…".
    Q_PROPERTY(QString launchButtonText READ launchButtonText NOTIFY launchButtonTextChanged FINAL)
    /// The launch button's accessible description: that it is busy while a launch runs, empty otherwise.
    Q_PROPERTY(
        QString launchButtonDescription READ launchButtonDescription NOTIFY launchInProgressChanged FINAL)
    /// The stored game folder, as the settings panel shows it; empty until it has been read.
    Q_PROPERTY(QString gameFolder READ gameFolder NOTIFY gameFolderChanged FINAL)

public:
    enum class CurrentHomePageState { Login = 0, MainPage = 1 };
    Q_ENUM(CurrentHomePageState)
    enum class MainPageState { None = 0, Settings = 1, PvE = 2 };
    Q_ENUM(MainPageState)
    /// The five settings of the settings panel, each with its own row and change handler.
    enum class Setting { MouseSensitivityX, MouseSensitivityY, FieldOfView, Subtitles, MenuMusic };
    Q_ENUM(Setting)

    /// How long the icon shows a check at least.
    static constexpr std::chrono::milliseconds kMinimumCheckingTime{1000};

    explicit HomePageState(QObject *parent = nullptr);
    ~HomePageState() override;
    /// Another least time for the check's symbol (tests).
    void setMinimumCheckingTime(std::chrono::milliseconds time) { m_checkingShown.setInterval(time); }

    media::BackgroundVideo *videoController() const { return m_videoController.get(); }
    media::MenuMusicPlayer *menuMusicPlayer() const { return m_menuMusicPlayer.get(); }
    CurrentHomePageState currentHomePageState() const { return m_currentHomePageState; }
    MainPageState mainPageState() const { return m_mainPageState; }
    void setMainPageState(MainPageState state);
    double mouseSensitivityXValue() const { return m_mouseSensitivityXValue; }
    double mouseSensitivityYValue() const { return m_mouseSensitivityYValue; }
    double fovValue() const { return m_fovValue; }
    bool subtitlesEnabled() const { return m_subtitlesEnabled; }
    bool menuMusicEnabled() const { return m_menuMusicEnabled; }
    AutoUpdater *autoUpdater() const { return m_autoUpdater.get(); }
    TextFieldModel *mouseSensitivityXController() const { return m_mouseSensitivityXController; }
    TextFieldModel *mouseSensitivityYController() const { return m_mouseSensitivityYController; }
    TextFieldModel *fovController() const { return m_fovController; }
    QString mapToLoad() const { return m_mapToLoad; }
    OrderedTextMap *pveMissions() const { return m_pveMissions; }
    QString characterToLoad() const { return m_characterToLoad; }
    OrderedTextMap *pveCharacters() const { return m_pveCharacters; }
    bool launchInProgress() const { return m_gameLaunch.isRunning(); }
    QString launchButtonText() const;
    QString launchButtonDescription() const;
    QString gameFolder() const { return m_gameFolder; }

    /// Runs once when the page is first shown: makes the auto-updater, starts the video and the music,
    /// and issues the five reads of the stored settings without waiting for any of them.
    Q_INVOKABLE void start();
    /// Hands the picture of the background video to the page's video layer.
    Q_INVOKABLE void attachVideoOutput(QObject *videoOutput);

    /// "PLAY": from the title panel to the main panel.
    Q_INVOKABLE void play();
    /// A tap on the mission tile at index.
    Q_INVOKABLE void selectMission(int index);
    /// A tap on the character tile at index.
    Q_INVOKABLE void selectCharacter(int index);
    /// "Launch PvE!": starts a game launch with the current selection and does not wait for it.
    Q_INVOKABLE void launchGame();
    /// Asks for the game folder again with the folder dialog and the setup page's check, stores it when
    /// it holds the game, and tells the player either way; a cancel keeps the stored folder.
    Q_INVOKABLE void changeGameFolder();
    /// "Open log folder": shows the folder of the launcher's log file in the desktop's file manager, so
    /// that the player can send the log; tells the player when that cannot be done.
    Q_INVOKABLE void openLogFolder();

    // The settings panel's rows. The text of a number row follows its slider; what is typed is applied
    // while it lies strictly inside the range, and completing the edit (Enter, or leaving the field)
    // applies a number inside the range, limits included, or else puts back the value.

    /// The smallest and largest number a number setting takes.
    Q_INVOKABLE double minimumOf(Setting setting) const;
    Q_INVOKABLE double maximumOf(Setting setting) const;
    /// The user moved a number row's slider to value.
    Q_INVOKABLE void sliderMoved(Setting setting, double value);
    /// The user changed the text of a number row's field (a keystroke, a paste, a deletion).
    Q_INVOKABLE void textEdited(Setting setting, const QString &text);
    /// The user completed the edit of a number row's field: Enter, or the field lost the focus.
    Q_INVOKABLE void editingCompleted(Setting setting, const QString &text);
    /// The user flipped a switch row.
    Q_INVOKABLE void toggle(Setting setting, bool on);

    /// The icon for the updater's current state, shown in the top bar.
    DownloadIcon getCurrentDownloadIcon() const;
    QString launcherUpdateFailure() const;
    bool launcherFromPackage() const;
    bool updateCheckShown() const;
    autoupdate::LauncherPackageGuide launcherPackageGuide() const;
    /// "Open download page": the package guide's download page in the desktop's web browser; when no
    /// browser opens, the player is told the address instead.
    Q_INVOKABLE void openLauncherDownloadPage();
    /// Runs the update check again after it has failed, or after it found a newer packaged launcher:
    /// a click on the failure icon, or "Try again" or "Check again" on the launcher-update page.
    Q_INVOKABLE void retryUpdateCheck();
    /// The updater's callback: rebuilds the page, asks for the launcher-update page when the launcher
    /// must be replaced, and rebuilds once more when the updater has answered canPlayGame.
    void autoUpdaterStateChanged(AutoUpdaterState state);

signals:
    void currentHomePageStateChanged();
    void mainPageStateChanged();
    void mouseSensitivityXValueChanged();
    void mouseSensitivityYValueChanged();
    void fovValueChanged();
    void subtitlesEnabledChanged();
    void menuMusicEnabledChanged();
    void autoUpdaterChanged();
    void mapToLoadChanged();
    void characterToLoadChanged();
    void launchInProgressChanged();
    void launchButtonTextChanged();
    void gameFolderChanged();
    /// The page is to be built again from the current state (the update-status icon).
    void rebuildRequested();
    /// The launcher itself is being replaced: the launcher-update page goes over the home page. Sent
    /// once however often the check is run again, since the page stays until it is withdrawn.
    void launcherUpdateRequired();
    /// A check run again from the launcher-update page found the launcher current after all: the page
    /// is taken away.
    void launcherUpdateWithdrawn();
    void downloadIconChanged();

private:
    /// The updater's state as the page shows it: checking for kMinimumCheckingTime at least.
    AutoUpdaterState shownUpdaterState() const;
    void startMedia();
    QCoro::Task<> loadNumber(Setting setting);
    QCoro::Task<> loadSwitch(Setting setting);
    QCoro::Task<> rebuildWhenPlayable();
    QCoro::Task<> loadGameFolder();
    QCoro::Task<> chooseGameFolder();
    void setGameFolder(const QString &folder);
    void applyVolumeRule();

    // The change handlers: take the value and store it without waiting.
    void changeNumber(Setting setting, double value);
    void changeSwitch(Setting setting, bool on);

    double numberValue(Setting setting) const;
    void setNumberValue(Setting setting, double value);
    void setSwitchValue(Setting setting, bool on);
    TextFieldModel *controllerOf(Setting setting) const;
    /// Stores text under key without waiting for the write.
    static void write(const QString &key, const QString &text);

    std::unique_ptr<media::BackgroundVideo> m_videoController;
    std::unique_ptr<media::MenuMusicPlayer> m_menuMusicPlayer;
    CurrentHomePageState m_currentHomePageState = CurrentHomePageState::Login;
    MainPageState m_mainPageState = MainPageState::None;
    double m_mouseSensitivityXValue = 50.0;
    double m_mouseSensitivityYValue = 50.0;
    double m_fovValue = 90.0;
    bool m_subtitlesEnabled = false;
    bool m_menuMusicEnabled = true;
    std::unique_ptr<AutoUpdater> m_autoUpdater;
    bool m_launcherUpdateShown = false;
    /// Runs while the check's symbol has been shown for less than its least time.
    QTimer m_checkingShown;
    QTime m_lastCheckEnded;
    TextFieldModel *m_mouseSensitivityXController;
    TextFieldModel *m_mouseSensitivityYController;
    TextFieldModel *m_fovController;
    QString m_mapToLoad = QStringLiteral("PvE_Prologue_P");
    OrderedTextMap *m_pveMissions;
    QString m_characterToLoad = QStringLiteral("ModernSoldier");
    OrderedTextMap *m_pveCharacters;

    QString m_gameFolder;
    launch::GameLaunch m_gameLaunch;
};

/// The text form of an enumeration value, for diagnostics: "MainPageState.PvE".
template <typename Enum> QString enumText(Enum value) {
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    return QString::fromLatin1(meta.enumName()) + u'.' +
           QString::fromLatin1(meta.valueToKey(static_cast<int>(value)));
}

} // namespace kelvra::home
