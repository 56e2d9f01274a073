#include "urlmon/UrlMonitor.h"
#include "app/MonitorApp.h"
#include "platform/NamedObjects.h"
#include "platform/registry/Registry.h"
#include "platform/wayland/WaylandClipboard.h"
#include "support/Fakes.h"
#include "support/PrivateEnvTest.h"
#include "urlmon/XSession.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kUrl = "ftp://host/dir/file.zip";

// A clipboard that, when `notifying`, tells of changes as the desktop clipboards do, so that
// every scenario runs both with and without the skipped reads.
class CChangeClipboard : public CFakeClipboard {
public:
    std::string GetText() override {
        if (failNextRead) {
            failNextRead = false;
            ++reads;
            return {};
        }
        return CFakeClipboard::GetText();
    }
    std::int64_t GetChangeCount() override { return notifying ? changes : -1; }
    bool WatchesInBackground() override { return !focusBound; }
    bool SeesCopiesNow() override { return seeing; }
    bool notifying = false;
    bool focusBound = false;
    bool seeing = true;
    bool failNextRead = false;
    std::int64_t changes = 0;
};

class UrlMonitorTest : public PrivateEnvTest {
protected:
    UrlMonitorTest() { UseMonitorProfile(prefs); }
    void SetPreference(int value) {
        prefs.WriteProfileInt(MonitorNames::PreferencesSection, "URLMonitor", value);
    }
    void Copy(const std::string& text) {
        clipboard.text = text;
        ++clipboard.changes;
    }
    void StartMonitor() {
        monitor.Attach(&log);
        monitor.Start(&window);
    }
    // Copies and ticks; true when that started the client.
    bool CopyAndTick(const std::string& text) {
        const std::size_t before = siblings.launches.size();
        Copy(text);
        monitor.OnTimerTick();
        return siblings.launches.size() > before;
    }

    CWinApp prefs;
    CFakeSiblings siblings;
    CChangeClipboard clipboard;
    CFakeLog log;
    CFakeWindow window;
    CUrlMonitor monitor{prefs, siblings, clipboard};
};

class UrlMonitorTickTest : public UrlMonitorTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        clipboard.notifying = GetParam();
        SetPreference(1);
        StartMonitor();
    }
};

INSTANTIATE_TEST_SUITE_P(ChangeNotices, UrlMonitorTickTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Told" : "Polled"; });

TEST_P(UrlMonitorTickTest, NewFtpUrlWritesOneEntryAndStartsTheClientOnce) {
    EXPECT_TRUE(CopyAndTick(kUrl));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "<timestamp>");
    EXPECT_EQ(log.lines[1].text, "URL Monitor: Starting Quorvel PRO.");
    EXPECT_EQ(log.lines[1].color, LogColor::Green);
    EXPECT_EQ(log.lines[2].text, std::string("URL: ") + kUrl + "\r\n");
    EXPECT_EQ(log.lines[2].color, LogColor::Black);
    EXPECT_EQ(siblings.launches, std::vector<std::string>{"<none>"});

    monitor.OnTimerTick();
    EXPECT_FALSE(CopyAndTick(kUrl)); // copied again: the same text
    EXPECT_FALSE(CopyAndTick("something else"));
    EXPECT_TRUE(CopyAndTick(kUrl));
    EXPECT_EQ(log.lines.size(), 6u);
}

TEST_P(UrlMonitorTickTest, TextOnTheClipboardAtStartNeverCountsAsNew) {
    Copy(kUrl);
    StartMonitor();
    monitor.OnTimerTick();
    EXPECT_FALSE(CopyAndTick(kUrl));
    EXPECT_FALSE(CopyAndTick("")); // an emptied clipboard leaves the last text as it was
    EXPECT_FALSE(CopyAndTick(kUrl));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(CopyAndTick("other"));
    EXPECT_TRUE(CopyAndTick(kUrl));
}

TEST_F(UrlMonitorTest, AFocusBoundClipboardSaysSoAtStartAndNeverActsLateOnItsCopies) {
    clipboard.focusBound = true;
    StartMonitor();
    const std::vector<std::string> said = log.Texts();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[1].find("waiting for Quorvel PRO to switch it on"), std::string::npos);
    EXPECT_NE(said[2].find("only while the Monitor's window is.\r\n"), std::string::npos);
    SetPreference(1);
    clipboard.seeing = false;
    EXPECT_FALSE(CopyAndTick(kUrl));
    clipboard.seeing = true;
    monitor.OnTimerTick();
    EXPECT_TRUE(siblings.launches.empty()) << "a copy made unseen is never acted on late";
    EXPECT_TRUE(CopyAndTick("ftp://host/seen"));
}

TEST_P(UrlMonitorTickTest, FirstWordIsWhatIsCheckedAndLogged) {
    struct Case {
        std::string text;
        std::string url; // empty: no start
    };
    const Case cases[] = {
        {"   ftp://host/a b c\r\nsecond line", "ftp://host/a"},
        {"\t\v\f\r\n ftp://host/lf\nsecond", "ftp://host/lf"},
        {"ftp://host/cr\rsecond", "ftp://host/cr"},
        {"ftp://host/trail \t\v\f\r\n", "ftp://host/trail"},
        {"ftp://u:p@host:2121/a%20b and more", "ftp://u:p@host:2121/a%20b"},
        {std::string("ftp://host/nul\0junk", 19), "ftp://host/nul"},
        // Cut at the CR, not at the earlier LF, which then spoils the URL.
        {"ftp://h/a\nb\r\nc", ""},
        // A tab does not end the word, and no URL holds one.
        {"ftp://h/x\tmore words", ""},
        {" \t\r\n ", ""},
        {"see ftp://host/", ""},
        {"http://host/", ""},
        {"https://host/", ""},
    };
    for (const Case& c : cases) {
        const std::size_t lines = log.lines.size();
        EXPECT_EQ(CopyAndTick(c.text), !c.url.empty()) << c.text;
        if (!c.url.empty()) {
            ASSERT_EQ(log.lines.size(), lines + 3) << c.text;
            EXPECT_EQ(log.lines.back().text, "URL: " + c.url + "\r\n");
        } else {
            EXPECT_EQ(log.lines.size(), lines) << c.text;
        }
    }
}

TEST_P(UrlMonitorTickTest, EitherSwitchOffLeavesTheTextUnseenUntilBothAreOn) {
    SetPreference(0);
    const int reads = clipboard.reads;
    EXPECT_FALSE(CopyAndTick(kUrl));
    EXPECT_EQ(clipboard.reads, reads); // off means not even looked at
    SetPreference(1);
    monitor.SetEnabled(FALSE);
    monitor.OnTimerTick();
    EXPECT_EQ(clipboard.reads, reads);
    monitor.SetEnabled(TRUE);
    monitor.OnTimerTick();
    EXPECT_EQ(siblings.launches.size(), 1u);
}

TEST_P(UrlMonitorTickTest, ControlHeldIgnoresThatTextForGood) {
    clipboard.controlDown = true;
    EXPECT_FALSE(CopyAndTick(kUrl));
    clipboard.controlDown = false;
    monitor.OnTimerTick();
    EXPECT_FALSE(CopyAndTick(kUrl));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(CopyAndTick("x"));
    EXPECT_TRUE(CopyAndTick(kUrl));
}

TEST_P(UrlMonitorTickTest, RunningClientMeansSilenceAndTheTextCountsAsSeen) {
    siblings.clientRunning = true;
    EXPECT_FALSE(CopyAndTick(kUrl));
    siblings.clientRunning = false;
    monitor.OnTimerTick();
    EXPECT_TRUE(siblings.launches.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_P(UrlMonitorTickTest, BadInputNeverStartsTheClientForANonFtpText) {
    std::string blob;
    for (int byte = 1; byte < 256; ++byte) {
        blob += static_cast<char>(byte);
    }
    const std::string huge(5 * 1024 * 1024, 'x');
    const std::vector<std::string> texts = {huge,
                                            std::string(5 * 1024 * 1024, ' '),
                                            "ftp://host/\xFF\xFE",
                                            "ftp://host/file.zip" + blob,
                                            "ftp://host:99999/",
                                            "ftp://host:0/",
                                            "ftp://host/%zz",
                                            "ftp://host/%00",
                                            "ftp://" + huge + ":0",
                                            "\xC3\x28\xA0\xA1"};
    for (const std::string& text : texts) {
        EXPECT_FALSE(CopyAndTick(text)) << text.substr(0, 40);
    }
    EXPECT_TRUE(log.lines.empty());

    // The URL's own first word still counts when junk follows after a space.
    EXPECT_TRUE(CopyAndTick("ftp://host/file.zip " + blob));
    const std::string hugeUrl = "ftp://user:pass@host/" + huge;
    EXPECT_TRUE(CopyAndTick(hugeUrl));
    EXPECT_FALSE(CopyAndTick(hugeUrl));
    // A text of the same length that differs in its last byte only is another text.
    std::string changed = hugeUrl;
    changed.back() = 'y';
    EXPECT_TRUE(CopyAndTick(changed));
    EXPECT_TRUE(CopyAndTick(hugeUrl));
    EXPECT_EQ(siblings.launches.size(), 4u);
}

TEST_F(UrlMonitorTest, UnchangedClipboardIsNotReadAgainWhereChangesAreTold) {
    clipboard.notifying = true;
    SetPreference(1);
    StartMonitor();
    EXPECT_TRUE(CopyAndTick(std::string(5 * 1024 * 1024, 'a').replace(0, 11, "ftp://host/")));
    const int reads = clipboard.reads;
    for (int i = 0; i < 10; ++i) {
        monitor.OnTimerTick();
    }
    EXPECT_EQ(clipboard.reads, reads);

    // A read that fails is tried again although no change was told in between.
    clipboard.failNextRead = true;
    EXPECT_FALSE(CopyAndTick("ftp://other/"));
    monitor.OnTimerTick();
    EXPECT_EQ(siblings.launches.size(), 2u);
}

TEST_F(UrlMonitorTest, SwitchingLogsEveryCallAndTheTimerIsLeftAlone) {
    SetPreference(1);
    StartMonitor();
    EXPECT_TRUE(monitor.IsEnabled());
    EXPECT_EQ(window.timers.at(TimerId::UrlMonitor), 500u);
    EXPECT_TRUE(log.lines.empty());

    monitor.SetEnabled(TRUE);
    monitor.SetEnabled(TRUE);
    monitor.SetEnabled(FALSE);
    EXPECT_FALSE(monitor.IsEnabled());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"<timestamp>", "URL Monitor Enabled.\r\n",
                                                     "<timestamp>", "URL Monitor Enabled.\r\n",
                                                     "<timestamp>", "URL Monitor Disabled.\r\n"}));
    EXPECT_EQ(log.lines[5].color, LogColor::Green);
    EXPECT_EQ(window.timers.count(TimerId::UrlMonitor), 1u);

    monitor.Stop(&window);
    EXPECT_EQ(window.timers.count(TimerId::UrlMonitor), 0u);
    EXPECT_EQ(log.lines.size(), 6u);
}

// Through the application: the real preference, the client's named event and the launcher.
TEST_F(UrlMonitorTest, ApplicationStartsTheClientOnlyWhileItsEventIsAbsent) {
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, MonitorNames::SettingsKey), ERROR_SUCCESS);
        const std::string path = "/opt/client";
        RegSetValueExA(key.Get(), "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.data()),
                       static_cast<DWORD>(path.size()));
    }
    SetPreference(1);
    CFakeDesktop desktop;
    CFakeClipboard appClipboard;
    CFakeShell shell;
    CMonitorApp app(desktop, appClipboard, shell);
    ASSERT_TRUE(app.InitInstance(""));

    {
        CHandle client(CreateEventA(nullptr, FALSE, FALSE, MonitorNames::ClientEvent));
        appClipboard.text = kUrl;
        app.m_urlMonitor.OnTimerTick();
        EXPECT_TRUE(shell.starts.empty());
    }
    app.m_urlMonitor.OnTimerTick();
    EXPECT_TRUE(shell.starts.empty());
    EXPECT_TRUE(desktop.frame.log.lines.empty());

    appClipboard.text = "ftp://host/next";
    app.m_urlMonitor.OnTimerTick();
    ASSERT_EQ(shell.starts.size(), 1u);
    EXPECT_EQ(shell.starts[0].file, "/opt/client/Quorvel PRO.exe");
    EXPECT_FALSE(shell.starts[0].hadParameters);
    EXPECT_EQ(desktop.frame.log.lines.size(), 3u);
    app.ExitInstance();
}

// The data-control path against a compositor of the test's own: another Wayland program's copy
// reaches a Monitor that has no window at all, and the URL monitor's rules hold on top of it.
class WaylandClipboardTest : public PrivateEnvTest {
protected:
    void SetUp() override {
        if (!xsession::Installed("sway") || !xsession::Installed("wl-copy")) {
            GTEST_SKIP() << "sway and wl-clipboard are not installed (scripts/setup.sh --test)";
        }
        char dir[] = "/tmp/qpm-sway-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_socket = xsession::StartHeadlessSway(m_sway, m_dir, false, m_env.Root() + "/sway.log");
        ASSERT_FALSE(m_socket.empty()) << xsession::ReadFileText(m_env.Root() + "/sway.log");
        setenv("WAYLAND_DISPLAY", m_socket.c_str(), 1);
    }
    void TearDown() override {
        m_copies.clear();
        m_sway.End();
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }
    // Another program copies `text` and keeps offering it until the next copy.
    void Copy(const std::string& text) {
        m_copies.push_back(std::make_unique<xsession::CChild>());
        m_copies.back()->Start({"wl-copy", "--foreground", text},
                               xsession::Environment({"WAYLAND_DISPLAY=" + m_socket}));
    }

    std::string m_dir;
    std::string m_socket;
    xsession::CChild m_sway;
    std::vector<std::unique_ptr<xsession::CChild>> m_copies;
    CFakeClipboard m_keyboard;
};

TEST_F(WaylandClipboardTest, SeesAnotherProgramsCopiesFromTheBackground) {
    Copy("ftp://there-at-start/");
    {
        const auto watcher = CWaylandClipboard::Connect(m_keyboard);
        ASSERT_NE(watcher, nullptr) << "sway offers data-control";
        ASSERT_TRUE(WaitFor([&] { return watcher->GetText() == "ftp://there-at-start/"; }));
    }
    // A new connection knows the text at once: the URL monitor takes it as not new.
    const auto clipboard = CWaylandClipboard::Connect(m_keyboard);
    ASSERT_NE(clipboard, nullptr);
    EXPECT_STREQ(clipboard->Protocol(), "wlr-data-control-unstable-v1");
    CWinApp prefs;
    UseMonitorProfile(prefs);
    prefs.WriteProfileInt(MonitorNames::PreferencesSection, "URLMonitor", 1);
    CFakeSiblings siblings;
    CFakeLog log;
    CFakeWindow window;
    CUrlMonitor monitor(prefs, siblings, *clipboard);
    monitor.Attach(&log);
    monitor.Start(&window);
    monitor.OnTimerTick();
    EXPECT_TRUE(siblings.launches.empty());

    const std::int64_t before = clipboard->GetChangeCount();
    Copy("ftp://host/dir/file.zip\n");
    ASSERT_TRUE(WaitFor([&] {
        monitor.OnTimerTick();
        return !siblings.launches.empty();
    }));
    EXPECT_GT(clipboard->GetChangeCount(), before);
    EXPECT_EQ(log.Texts().back(), "URL: ftp://host/dir/file.zip\r\n");
    // The same text copied again is nothing new.
    Copy("ftp://host/dir/file.zip\n");
    const std::int64_t again = clipboard->GetChangeCount();
    ASSERT_TRUE(WaitFor([&] { return clipboard->GetChangeCount() > again; }));
    monitor.OnTimerTick();
    EXPECT_EQ(siblings.launches.size(), 1u);
}

} // namespace
