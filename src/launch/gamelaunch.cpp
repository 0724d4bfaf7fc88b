#include "gamelaunch.h"

#include "autoupdate/autoupdater.h"
#include "core/background.h"
#include "core/errorreport.h"
#include "core/wholefile.h"
#include "media/mediaplayers.h"
#include "notifications/notifications.h"
#include "platform/services.h"
#include "setup/gamefolder.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QScopeGuard>
#include <nlohmann/json.hpp>

namespace kelvra::launch {
namespace {

const QString kSeparator = QDir::separator();

struct Setting {
    const char *member;
    const char *key;
    const char *whenAbsent;
};

// The members of the game's configuration file in their order, with the stored key each comes from.
constexpr Setting kSettings[] = {
    {"FOV", "FOV", "90.0"},
    {"MouseSensitivityX", "mouseSensitivityX", "50.0"},
    {"MouseSensitivityY", "mouseSensitivityY", "50.0"},
    {"subtitles", "subtitles", "false"},
};

QString win64Folder(const QString &gameFolder) {
    return gameFolder + kSeparator + "Binaries" + kSeparator + "Win64";
}

QCoro::Task<QString> requireGameFolder() {
    const std::optional<QString> folder = co_await setup::storedGameFolder();
    if (!folder)
        throw GameNotFoundError(QString());
    co_return *folder;
}

/// Replaces the file at path whole, so a failure (a full disk) never leaves an empty or half-written file.
void replaceWhole(const QString &path, const std::string &bytes) {
    const QString error =
        replaceFileWhole(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!error.isEmpty())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " + error.toStdString());
}

QString supportDirectoryPath() {
    const auto path = platform::require(platform::services().supportDirectory, "application support directory").path();
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

/// The error's own words as the end of a sentence: without the final full stop.
QString reasonOf(const std::exception &error) {
    QString reason = QString::fromUtf8(error.what()).trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

GameNotFoundError::GameNotFoundError(const QString &folder)
    : std::runtime_error(folder.isEmpty() ? std::string("No game folder is stored: the game cannot be launched")
                                          : "The game executable " + setup::gameExecutable(folder).toStdString() +
                                                " is missing: the game cannot be launched"),
      m_folder(folder) {}

// Each awaited operation is kept to a statement of its own, with its arguments in named variables:
// g++ 12 mishandles temporaries with destructors inside co_await expressions.
QCoro::Task<> writeConfiguration(Selection selection) {
    // Everything is read before the file is touched: a failed read leaves the old file as it was.
    store::SettingsStore settings;
    const QString gameFolder = co_await requireGameFolder();
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    for (const Setting &setting : kSettings) {
        const QString key = QString::fromLatin1(setting.key);
        const std::optional<QString> stored = co_await settings.readValue(key);
        config[setting.member] = stored ? stored->toStdString() : std::string(setting.whenAbsent);
    }
    config["mapToLoad"] = selection.mapToLoad.toStdString();
    config["characterToLoad"] = selection.characterToLoad.toStdString();

    const QString path = win64Folder(gameFolder) + kSeparator + "config.json";
    const std::string text = config.dump();
    const auto write = [path, text] { replaceWhole(path, text); };
    co_await inBackground(write);
}

QString failureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GameNotFoundError &notFound) {
        if (notFound.folder().isEmpty())
            return QStringLiteral("No game folder is set. Choose the game folder.");
        return QStringLiteral("The game was not found in %1. Choose the game folder again.").arg(notFound.folder());
    } catch (const platform::MissingRuntimeError &missing) {
        return QString::fromUtf8(missing.what());
    } catch (const std::exception &error) {
        return QStringLiteral("The game could not be started: %1.").arg(reasonOf(error));
    } catch (...) {
        return QStringLiteral("The game could not be started.");
    }
}

GameLaunch::GameLaunch(std::function<void()> chooseGameFolder, QObject *parent)
    : QObject(parent), m_chooseGameFolder(std::move(chooseGameFolder)) {}

void GameLaunch::start(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater) {
    if (m_running)
        return;
    runDetached(run(std::move(selection), std::move(music), std::move(updater)));
}

QCoro::Task<> GameLaunch::run(Selection selection, QPointer<media::MenuMusicPlayer> music,
                              QPointer<AutoUpdater> updater) {
    QPointer<GameLaunch> self(this);
    setRunning(true);
    // The one place where a launch's failure is caught: it still goes to the default error report,
    // and the player is told as well, since the page itself does not change.
    std::exception_ptr failure;
    try {
        co_await launchGame(std::move(selection), std::move(music), std::move(updater));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        reportError(failure);
    if (!self)
        co_return;
    setRunning(false);
    if (failure)
        tellFailure(failure);
}

QCoro::Task<> GameLaunch::launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                                     QPointer<AutoUpdater> updater) {
    // A folder that no longer holds the game is told as such before anything is written into it.
    const QString storedFolder = co_await requireGameFolder();
    const auto present = [storedFolder] { return setup::holdsGame(storedFolder); };
    const bool gamePresent = co_await inBackground(present);
    if (!gamePresent)
        throw GameNotFoundError(storedFolder);

    co_await writeConfiguration(selection);
    const QString supportDirectory = co_await inBackground(supportDirectoryPath);
    diagnostic(supportDirectory);
    const QString gameFolder = co_await requireGameFolder();
    if (updater)
        co_await updater->componentsSettled();

    const QString tool = supportDirectory + kSeparator + "kelvra_cli.exe";
    const QStringList arguments{setup::gameExecutable(gameFolder), supportDirectory + kSeparator + "Kelvra.dll"};
    // The music stops whether or not the tool starts.
    const auto stopMusic = qScopeGuard([music] {
        if (music) {
            music->stop();
            music->release();
        }
    });
    const auto startTool = [tool, arguments] {
        platform::require(platform::services().processStarter, "process start").startDetached(tool, arguments);
    };
    co_await inBackground(startTool);
}

void GameLaunch::setRunning(bool running) {
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void GameLaunch::tellFailure(std::exception_ptr failure) {
    const QString message = failureMessage(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const GameNotFoundError &) {
        Notifications::instance().show(message, QStringLiteral("Choose folder"), m_chooseGameFolder);
        return;
    } catch (...) {
    }
    Notifications::instance().show(message);
}

} // namespace kelvra::launch
