// The update check below the window: CountOccurrences, the version record read back from
// program files (and from files that are not programs or are damaged), CheckForUpdate against
// an HTTPS server on loopback for every shape of version text, and the hand-over of a worker's
// result to the thread of the application object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/WebTest.h"
#include "update/UpdateCheck.h"

namespace tessarine {
namespace {

using testing::LoopbackSite;
using testing::TestAuthority;
using testing::WebTest;

struct CountCase {
  const char* sub;
  const char* text;
  int count;
};

TEST(CountOccurrences, CountsMatchesThatDoNotOverlap) {
  const CountCase cases[] = {
      {".", "1.2.0.0", 3}, {".", "1.2.0.0\n", 3}, {"..", "....", 2}, {"aa", "aaa", 1},
      {"aa", "aaaa", 2},   {"", "abc", 0},        {"x", "", 0},      {"", "", 0},
      {".", "no dots", 0}, {"ab", "abab ab", 3},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(CountOccurrences(QString::fromUtf8(c.sub), QString::fromUtf8(c.text)), c.count)
        << "\"" << c.sub << "\" in \"" << c.text << "\"";
  }
}

// ---- the version record ------------------------------------------------------------------------

class FileVersion : public ::testing::Test {
 protected:
  QString Copy(const QByteArray& bytes, const char* name) const {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray Program() {
    QFile file(QStringLiteral(TESSARINE_APP));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  QTemporaryDir dir_;
};

TEST_F(FileVersion, IsReadFromTheProgramFileItIsGiven) {
  EXPECT_EQ(GetFileVersionText(QStringLiteral(TESSARINE_APP)), QStringLiteral("1.2.0.0"));
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/proc/self/exe")), QStringLiteral("1.2.0.0"));
  // A copy under another name carries the same record.
  EXPECT_EQ(GetFileVersionText(Copy(Program(), "renamed program")), QStringLiteral("1.2.0.0"));
}

TEST_F(FileVersion, IsEmptyForAFileWithoutARecord) {
  const QByteArray program = Program();
  ASSERT_GT(program.size(), 4096);
  QByteArray noSectionTable = program;
  // e_shoff of a 64-bit header: 8 bytes at offset 40, pointed past the end of the file.
  const quint64 pastTheEnd = quint64(program.size()) + 4096;
  noSectionTable.replace(40, 8, QByteArray(reinterpret_cast<const char*>(&pastTheEnd), 8));
  QByteArray noNames = program;
  noNames[62] = '\xFF';  // e_shstrndx beyond the section count
  noNames[63] = '\x7F';
  ASSERT_EQ(::mkfifo(dir_.filePath(QStringLiteral("fifo")).toUtf8().constData(), 0600), 0);
  const QString cases[] = {
      Copy("1.2.0.0\n", "text.txt"),
      Copy(QByteArray(), "empty"),
      Copy(program.left(64), "header only"),
      Copy(program.left(4096), "cut short"),
      Copy(noSectionTable, "section table past the end"),
      Copy(noNames, "no name table"),
      dir_.filePath(QStringLiteral("missing")),
      dir_.path(),
      dir_.filePath(QStringLiteral("fifo")),  // never opened for a read that would wait
      QStringLiteral("/usr/bin/env"),         // a program without our record
  };
  for (const QString& path : cases) {
    EXPECT_EQ(GetFileVersionText(path), QString()) << path.toStdString();
  }
}

// ---- CheckForUpdate against a server --------------------------------------------------------

struct ServerCase {
  const char* name;
  int status;
  std::string body;
  UpdateOutcome outcome;
  QString text;
};
void PrintTo(const ServerCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateServer : public WebTest, public ::testing::WithParamInterface<ServerCase> {
 protected:
  UpdateCheckSettings SettingsFor(const LoopbackSite& site) const {
    UpdateCheckSettings settings;
    settings.host = site.address();
    settings.path = "/updates/tessarine/version.ini";
    settings.useHttps = true;
    settings.http.trustedCertificates = authority_.pem();
    return settings;
  }
  std::unique_ptr<LoopbackSite> Serve(int status, std::string body) {
    return std::make_unique<LoopbackSite>(
        [status, body](const httplib::Request&, httplib::Response& response) {
          response.status = status;
          response.set_content(body, "text/plain");
        },
        [this](const std::string& address) { return authority_.Issue(address); });
  }
  TestAuthority authority_;
};

TEST_P(UpdateServer, ComparesTheWholeTrimmedTextWithTheRunningVersion) {
  const ServerCase& c = GetParam();
  const auto site = Serve(c.status, c.body);
  const UpdateCheckResult result = CheckForUpdate(SettingsFor(*site));
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.text, c.text);
  const auto requests = site->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/updates/tessarine/version.ini");
  const auto connection = requests[0].headers.find("Connection");
  ASSERT_NE(connection, requests[0].headers.end());
  EXPECT_EQ(connection->second, "close");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateServer,
    ::testing::Values(
        ServerCase{"SameVersionAndALineBreak", 200, "1.2.0.0\r\n", UpdateOutcome::UpToDate, {}},
        ServerCase{"SameVersionInBlanks", 200, " \t1.2.0.0 \n\n", UpdateOutcome::UpToDate, {}},
        ServerCase{"OlderVersion", 200, "1.1.0.0", UpdateOutcome::NewVersion,
                   QStringLiteral("1.1.0.0")},
        ServerCase{"NewerVersion", 200, "1.3.0.0\n", UpdateOutcome::NewVersion,
                   QStringLiteral("1.3.0.0")},
        ServerCase{"SameNumberWrittenDifferently", 200, "01.2.0.0", UpdateOutcome::NewVersion,
                   QStringLiteral("01.2.0.0")},
        ServerCase{"TwoDots", 200, "1.2.0", UpdateOutcome::CheckFailed, {}},
        ServerCase{"FourDots", 200, "1.2.0.0.1", UpdateOutcome::CheckFailed, {}},
        ServerCase{"EmptyBody", 200, "", UpdateOutcome::CheckFailed, {}},
        ServerCase{"WordsJoinedByThreeDots", 200, "alpha.beta.gamma.delta",
                   UpdateOutcome::NewVersion, QStringLiteral("alpha.beta.gamma.delta")},
        ServerCase{"LineBreakInsideStaysInTheText", 200, "1.2\n.0.0", UpdateOutcome::NewVersion,
                   QStringLiteral("1.2\n.0.0")},
        ServerCase{"ErrorPageWithThreeDots", 404, "\nNot found. Try again. Or not.\n",
                   UpdateOutcome::NewVersion, QStringLiteral("Not found. Try again. Or not.")},
        ServerCase{
            "ErrorPageWithOtherDots", 500, "Server error.", UpdateOutcome::CheckFailed, {}}));

TEST_F(UpdateServer, FailsWithoutAServerOrATrustedCertificate) {
  std::string address;
  {
    const auto site = Serve(200, "1.3.0.0");
    address = site->address();
    UpdateCheckSettings untrusted = SettingsFor(*site);
    untrusted.http.trustedCertificates.clear();
    const UpdateCheckResult result = CheckForUpdate(untrusted);
    EXPECT_EQ(result.outcome, UpdateOutcome::CheckFailed);
    EXPECT_EQ(result.text, QString());
  }
  // The site is gone: nothing listens on that address any more.
  UpdateCheckSettings settings;
  settings.host = address;
  settings.path = "/updates/tessarine/version.ini";
  EXPECT_EQ(CheckForUpdate(settings).outcome, UpdateOutcome::CheckFailed);
}

// ---- the hand-over ----------------------------------------------------------------------------

TEST_F(UpdateServer, DeliversEachResultOnTheApplicationThread) {
  int argc = 1;
  char name[] = "update_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  const auto site = Serve(200, "2.0.0.0");
  struct Delivery {
    UpdateOutcome outcome;
    QString text;
    bool onApplicationThread;
  };
  std::vector<Delivery> deliveries;
  auto handler = [&](UpdateOutcome outcome, const QString& text) {
    deliveries.push_back({outcome, text, QThread::currentThread() == application.thread()});
  };
  UpdateSettings() = SettingsFor(*site);
  StartUpdateCheck(handler);
  UpdateSettings().path = "/missing";  // the first worker has its own copy
  StartUpdateCheck(handler);
  QDeadlineTimer deadline(60000);
  while (deliveries.size() < 2 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_EQ(deliveries.size(), 2u);
  for (const Delivery& delivery : deliveries) EXPECT_TRUE(delivery.onApplicationThread);
  // Both servers' answers are the same page; the order of arrival is the workers' business.
  for (const Delivery& delivery : deliveries) {
    EXPECT_EQ(delivery.outcome, UpdateOutcome::NewVersion);
    EXPECT_EQ(delivery.text, QStringLiteral("2.0.0.0"));
  }
  EXPECT_EQ(site->Targets().size(), 2u);
  EXPECT_TRUE(
      site->Targets() == (std::vector<std::string>{"/updates/tessarine/version.ini", "/missing"}) ||
      site->Targets() == (std::vector<std::string>{"/missing", "/updates/tessarine/version.ini"}));
  QDeadlineTimer ended(60000);
  while (RunningUpdateChecks() > 0 && !ended.hasExpired()) QThread::yieldCurrentThread();
  EXPECT_EQ(RunningUpdateChecks(), 0);
  UpdateSettings() = UpdateCheckSettings{};
}

}  // namespace
}  // namespace tessarine
