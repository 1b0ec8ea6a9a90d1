#pragma once

// tessaroute-cli and tessaroute-sim as child processes, started and stopped by PID.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "integration/RealIo.h"

namespace tessaroute::testing {

// tessaroute-sim as a child process, on this process's address (TCP 8000) and a pseudo-terminal.
class Sim {
  public:
    Sim(const QString& address, const QString& com3, QStringList extra) {
        QStringList args{QStringLiteral("--tcp"), address + QStringLiteral(":8000"),
                         QStringLiteral("--serial"), com3};
        process_.start(QStringLiteral(TESSAROUTE_SIM_PATH), args + extra);
        process_.setReadChannel(QProcess::StandardOutput);
        started_ =
            process_.waitForStarted(5000) &&
            waitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; }, 5000) &&
            process_.canReadLine();
    }
    ~Sim() {
        if (process_.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

  private:
    QProcess process_;
    bool started_ = false;
};

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    qint64 ms = 0;
};

// A settings folder that holds nothing, so that no run reads the user's own settings.
inline QString emptySettingsHome() {
    static const QTemporaryDir dir;
    return dir.path();
}

// `whileRunning` is called once the process has started, with it and what it has written so far
// (to signal it at some point of its output, for one). `settingsHome` is where the program's
// settings are (XDG_CONFIG_HOME); by default a folder without any.
inline CliRun runCli(const QStringList& args, int limitMs = 30000,
                     const std::function<void(QProcess&, const CliRun&)>& whileRunning = {},
                     const QString& settingsHome = {}) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSAROUTE_BROADCAST"), QStringLiteral("127.255.255.255"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               settingsHome.isEmpty() ? emptySettingsHome() : settingsHome);
    cli.setProcessEnvironment(env);
    CliRun run;
    QObject::connect(&cli, &QProcess::readyReadStandardOutput,
                     [&] { run.out += cli.readAllStandardOutput().toStdString(); });
    QObject::connect(&cli, &QProcess::readyReadStandardError,
                     [&] { run.err += cli.readAllStandardError().toStdString(); });
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(TESSAROUTE_CLI_PATH), args);
    if (whileRunning && cli.waitForStarted(5000)) whileRunning(cli, run);
    if (!waitFor([&] { return cli.state() == QProcess::NotRunning; }, limitMs)) {
        cli.kill();
        cli.waitForFinished();
        run.err = "did not finish";
        run.exitCode = -1;
        return run;
    }
    run.ms = clock.elapsed();
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out += cli.readAllStandardOutput().toStdString();
    run.err += cli.readAllStandardError().toStdString();
    if (cli.exitStatus() != QProcess::NormalExit || cli.error() == QProcess::FailedToStart)
        run.err += "[" + cli.errorString().toStdString() + "]";
    return run;
}

// What the matrix received, in order, from the simulator's log.
inline std::vector<std::string> simReceivedIn(const QString& logPath) {
    QFile file(logPath);
    std::vector<std::string> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("rx ")) out.push_back(line.mid(line.indexOf(' ', 3) + 1).toStdString());
    return out;
}

// The exit code, standard output whole, and a text standard error holds ("": it is empty).
inline void expectOutcome(const CliRun& run, int exitCode, const std::string& out, const std::string& err) {
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_EQ(run.out, out);
    if (err.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
}

enum class Link { Tcp, Serial };

// A simulator of the test's own, logging what it receives, on this process's address and a
// pseudo-terminal in the test's folder.
class OwnMatrix {
  protected:
    QTemporaryDir dir;
    QString address = loopbackOfThisProcess();
    QString com3 = dir.filePath(QStringLiteral("COM3"));
    QString log = dir.filePath(QStringLiteral("sim.log"));

    Sim startSim(QStringList options) const {
        return Sim(address, com3, options << QStringLiteral("--log") << log);
    }
    QStringList linkArgs(Link link) const {
        return link == Link::Tcp ? QStringList{QStringLiteral("--tcp"), address}
                                 : QStringList{QStringLiteral("--serial"), com3};
    }
};

}  // namespace tessaroute::testing
