// Starting, watching and stopping real product processes: the fake product,
// installed through the installer from the development release server.
#include <gtest/gtest.h>

#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "launcher/history.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/local_ui.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/supervision_fixture.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/installer/work_locks.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

using test_support::SupervisionTest;

// _spawn() starts the process without the watcher that launch() adds, so the ends are noticed only
// by pruning. Code 0 leaves no record, code 3 does.
TEST_F(SupervisionTest, PruningRecordsOnlyAbnormalEnds) {
  const fs::path folder = install_fake("sample", {{"run_ms", 50}, {"exit_code", 0}});
  _spawn("sample", folder / "fake_product");
  // Asking is_running() again and again is also what gets the ended process pruned and its code
  // looked at.
  EXPECT_TRUE(eventually([] { return !is_running("sample"); }));
  EXPECT_EQ(exit_record("sample"), std::nullopt);

  set_behaviour(folder, {{"run_ms", 50}, {"exit_code", 3}});
  _spawn("sample", folder / "fake_product");
  EXPECT_TRUE(eventually([] { return !is_running("sample"); }));
  ASSERT_TRUE(exit_record("sample"));
  EXPECT_EQ(exit_record("sample")->code, 3);
  // exit_record() tells of any abnormal end, start_failure() only of a start the watcher gave up
  // on.
  EXPECT_EQ(start_failure("sample"), std::nullopt) << "no watcher gave up on this start";
  // One row for each _spawn(), so the start is written to the history there and not by launch().
  EXPECT_EQ(rows("sample", "start"), 2);
  EXPECT_EQ(rows("sample", "error"), 0) << "pruning writes no history";
}

TEST_F(SupervisionTest, StopNeverRecordsAndExitRecordsOutliveStopAndUninstall) {
  const fs::path folder = install_fake("sample", {{"record", true}});
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(is_running("sample"));
  EXPECT_EQ(running_products(), std::vector<std::string>{"sample"});
  stop("sample");
  EXPECT_FALSE(is_running("sample"));
  // The watcher notices the end on its own thread. Checking before it is done could miss a record
  // it was about to write.
  EXPECT_TRUE(wait_for_background_work(10s));
  EXPECT_EQ(exit_record("sample"), std::nullopt) << "a stop is not an abnormal end, even for the watcher";
  stop("sample");  // nothing runs: no change

  set_behaviour(folder, {{"run_ms", 50}, {"exit_code", 9}});
  _spawn("sample", folder / "fake_product");
  // Waits for both facts: the process is no longer counted and its abnormal end has been recorded.
  EXPECT_TRUE(eventually([] { return !is_running("sample") && exit_record("sample"); }));
  stop("sample");
  uninstall("sample");
  EXPECT_EQ(exit_record("sample")->code, 9) << "survives stop and uninstall";
  // Uninstalling removed the files, so the product has to be installed again. The old record is
  // still there at this point and only the launch clears it.
  install_fake("sample", {});
  launch(catalog::describe_product("sample"));
  EXPECT_EQ(exit_record("sample"), std::nullopt) << "gone at the next launch";
}

// The entry is a script that starts the fake product, which starts a process of its own. Ending
// the script alone would leave the other two running.
TEST_F(SupervisionTest, BatchProductsLoseTheirWholeTree) {
#ifdef _WIN32
  // cmd runs programs by the extensions it knows only.
  const std::vector<test::ZipMember> extra = {{.name = "start.bat", .data = "@\"%~dp0fake_product.exe\"\r\n"},
                                              {.name = "fake_product.exe", .data = test::read_file(FAKE_PRODUCT)}};
  const char* entry = "start.bat";
#else
  const std::vector<test::ZipMember> extra = {{.name = "start.sh", .data = "./fake_product\n", .unix_mode = 0755}};
  const char* entry = "start.sh";
#endif
  const fs::path folder = install_fake("sample", {{"grandchild", true}}, {{"entry", entry}}, extra);
  launch(catalog::describe_product("sample"));
  // launch() does not wait for the grandchild, so its process id is read from a file that appears
  // once it has started.
  const int grandchild = test::wait_for_pid_file(folder / "grandchild.pid", 10s);
  ASSERT_GT(grandchild, 0) << "the product started its grandchild";
  EXPECT_TRUE(test::process_alive(grandchild));
  stop("sample");
  EXPECT_TRUE(eventually([&] { return !test::process_alive(grandchild); }, 3s)) << "the grandchild went too";
}

TEST_F(SupervisionTest, ProductIgnoringTerminationIsKilledAfterTheRealWait) {
  // Puts back the built-in stop wait in place of the fixture's 500 ms; the other waits stay short.
  timing.change([](SupervisionTiming& t) { t.stop_wait = SupervisionTiming{}.stop_wait; });
  const fs::path folder = install_fake("sample", {{"ignore_sigterm", true}});
  launch(catalog::describe_product("sample"));
  // A slow start (a loaded machine, a sanitizer) must not let the stop land first.
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "sigterm_ignored"); }));
  const auto begin = std::chrono::steady_clock::now();
  stop("sample");
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_FALSE(is_running("sample"));
#ifdef _WIN32
  // Windows ends a program at once: there is no polite request to ignore.
  EXPECT_LT(took, 2s);
#else
  // The stop has to give the product the full wait before it kills it, hence a lower bound of 4.9
  // s; the upper one catches a stop that waits more than once.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 8s);
#endif
}

TEST_F(SupervisionTest, InstancesCountAndTimeFromTheOldestSurvivor) {
  const fs::path folder = install_fake("sample", {});
  const auto first = _spawn("sample", folder / "fake_product");
  // Uptime is in whole seconds, so the first instance must be more than one second older than the
  // other two for the difference to show.
  std::this_thread::sleep_for(1100ms);
  _spawn("sample", folder / "fake_product");
  _spawn("sample", folder / "fake_product");
  EXPECT_EQ(running_count("sample"), 3);
  EXPECT_GE(uptime_seconds("sample"), 1);
  first->kill();
  // Waits until the process has really ended; the count right after the kill could still include
  // it.
  first->wait();
  EXPECT_EQ(running_count("sample"), 2);
  // The oldest instance left was started only a moment ago, so its uptime is rounded down from a
  // fraction of a second to 0.
  EXPECT_EQ(uptime_seconds("sample"), 0);
  EXPECT_EQ(uptime_seconds("nothing"), 0);
}

TEST_F(SupervisionTest, EarlyDeathsRestartThreeTimesThenRecordAnError) {
  install_fake("sample", {{"run_ms", 30}, {"exit_code", 1}, {"record", true}});
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(30s));
  // The first start and three restarts make four rows, while the error is written once, when the
  // watcher gives up.
  EXPECT_EQ(rows("sample", "start"), 4);
  EXPECT_EQ(rows("sample", "error"), 1);
  EXPECT_EQ(history::recent(1)[0].detail, "시작 직후 종료 (코드 1)");
  ASSERT_TRUE(start_failure("sample"));
  EXPECT_EQ(start_failure("sample")->code, 1);
  EXPECT_EQ(early_exit_text(start_failure("sample")->code), history::recent(1)[0].detail);
  // The child was given the launcher's environment with the product's additions.
  const std::string starts = test::read_file(paths::version_dir("sample", "1.0.0") / "starts.jsonl");
  // Each of the four starts added a line, so only the text up to the first line break is one JSON
  // document.
  const json first = json::parse(starts.substr(0, starts.find('\n')));
  EXPECT_EQ(first["env"]["PYTHONIOENCODING"], "utf-8:replace");
  EXPECT_FALSE(first["env"].contains("TAVIREL_LAUNCHER_OPENS_UI"));
  EXPECT_EQ(first["cwd"], platform::path_to_utf8(paths::version_dir("sample", "1.0.0")));

  // A new install is not the version that failed; the end stays on record.
  install_fake("sample", {});
  // The version number is 1.0.0 again, so the failure is not tied to that number: installing anew
  // is enough to end it, while the plain exit record stays.
  EXPECT_EQ(start_failure("sample"), std::nullopt);
  EXPECT_EQ(exit_record("sample")->code, 1);
}

// Covers two reasons not to restart after an early end: a stop that was asked for, and another
// instance of the product that is still running.
TEST_F(SupervisionTest, NoRestartAfterStopOrWhileAnotherInstanceRuns) {
  const fs::path folder = install_fake("sample", {{"run_ms", 400}, {"exit_code", 1}});
  launch(catalog::describe_product("sample"));
  stop("sample");
  ASSERT_TRUE(wait_for_background_work(10s));
  EXPECT_EQ(rows("sample", "start"), 1);
  EXPECT_EQ(exit_record("sample"), std::nullopt);

  set_behaviour(folder, {{"record", true}});
  // Started without a watcher, so the only one at work below is that of the second instance.
  _spawn("sample", folder / "fake_product");  // a long-running first instance
  // Both instances read the same behaviour file. Overwriting it before the first has read it would
  // make the long-running one die early too.
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "starts.jsonl"); })) << "it read its behaviour";
  set_behaviour(folder, {{"run_ms", 30}, {"exit_code", 1}});
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(10s));
  // One launch before the stop, one _spawn() and one launch after it make three; each restart
  // would have added another row.
  EXPECT_EQ(rows("sample", "start"), 3) << "the second instance is not restarted";
  EXPECT_EQ(rows("sample", "error"), 0);
  // What is left is the first instance. The short-lived one has gone without an error row, since
  // the product as a whole is still running.
  EXPECT_EQ(running_count("sample"), 1);
}

// A watcher of an earlier start sees its process end after a later start cleared
// the stop mark; a stop of the later one must still not pass for an early death.
TEST_F(SupervisionTest, QuickRelaunchesAndStopsNeverRestartAnything) {
  install_fake("sample", {});
  // Repeated because the trouble lies in the timing: watchers of earlier rounds may still be
  // finishing while later ones start and stop the product.
  for (int round = 0; round < 10; ++round) {
    launch(catalog::describe_product("sample"));
    stop("sample");
  }
  ASSERT_TRUE(wait_for_background_work(30s));
  EXPECT_FALSE(is_running("sample"));
  // Ten launches, ten rows: a stop mistaken for an early death would show up as an eleventh.
  EXPECT_EQ(rows("sample", "start"), 10);
  EXPECT_EQ(exit_record("sample"), std::nullopt);
}

TEST_F(SupervisionTest, RealStartWindowLetsALateDeathGo) {
  // Replaces all the short waits with the built-in ones, which makes this test run for more than
  // 12 s.
  timing.change([](SupervisionTiming& t) { t = SupervisionTiming{}; });
  // At 12.6 s the product dies shortly after the watcher has let it go, so an end with code 1 no
  // longer leads to a restart.
  install_fake("sample", {{"run_ms", 12600}, {"exit_code", 1}});
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(20s));
  // The background work is over while the product is still about to die, so its end is waited for
  // separately; these calls also prune it.
  EXPECT_TRUE(eventually([] { return !is_running("sample"); }, 5s));
  EXPECT_EQ(rows("sample", "start"), 1) << "a death after 12 s is no early death";
  EXPECT_EQ(exit_record("sample")->code, 1) << "pruning records it";
}

TEST_F(SupervisionTest, LaunchRefusesWhatCannotRun) {
  // Describes and launches a product and returns the refusal as text, so each case below is a
  // single comparison.
  const auto message = [](const std::string& product) {
    try {
      launch(catalog::describe_product(product));
    } catch (const InstallerError& error) {
      return std::string(error.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(message("sample"), "설치되어 있지 않습니다.");
  // Two reasons apply at once, the missing browser and the kind "extension". The Chrome message is
  // the one expected, so that check comes first.
  install_fake("sample", {}, {{"kind", "extension"}, {"requires", {"chrome"}}});
  EXPECT_EQ(message("sample"), "이 프로그램은 크롬 브라우저가 필요합니다. 크롬을 먼저 설치해 주세요.");
  install_fake("other", {}, {{"kind", "extension"}});
  EXPECT_EQ(message("other"), "확장 프로그램은 크롬에 등록해서 사용합니다. 제품 화면의 '크롬에 등록하기'를 눌러 주세요.");
  install_fake("third", {});
  // The store still lists the product as installed; the launch has to look for the entry file on
  // disk.
  fs::remove(paths::version_dir("third", "1.0.0") / "fake_product");
  EXPECT_EQ(message("third"), "실행 파일을 찾지 못했습니다. 다시 설치해 주세요.");
  EXPECT_TRUE(running_products().empty());
}

TEST_F(SupervisionTest, StatusFileBesideTheEntry) {
  const fs::path folder = install_fake("sample", {});
  EXPECT_EQ(read_status("sample"), std::nullopt);
  // A report must be a JSON object. An array, an empty file and broken JSON are all treated like a
  // file that is not there.
  for (const char* content : {"[1, 2]", "", "{broken"}) {
    test::write_file(folder / "tavirel_status.json", content);
    EXPECT_EQ(read_status("sample"), std::nullopt) << content;
  }
  test::write_file(folder / "tavirel_status.json", R"({"last_run": 5})");
  EXPECT_EQ(read_status("sample")->at("last_run"), 5);
  // A product that is not installed has no folder to look in, which gives the same empty answer
  // and no exception.
  EXPECT_EQ(read_status("missing"), std::nullopt);
}

#ifndef _WIN32
// Whatever stands in the status file's place is no report, and the read neither
// waits (a FIFO nobody writes) nor reads without end (a link to /dev/zero).
TEST_F(SupervisionTest, StatusFileThatIsNoSmallRegularFileIsNoReport) {
  const fs::path folder = install_fake("sample", {});
  const fs::path file = folder / "tavirel_status.json";
  const std::string small = R"({"last_run": 5})";
  // Spaces after the closing brace keep the JSON valid while the file grows to an exact size. The
  // size must not be below that of the 15 characters in small, or the unsigned subtraction would
  // wrap around.
  const auto padded = [&](std::size_t size) { return small + std::string(size - small.size(), ' '); };
  // Reads on a worker: a read that hangs fails the test instead of the suite.
  const auto read_soon = [&]() -> std::optional<json> {
    auto pending = std::async(std::launch::async, [] { return read_status("sample"); });
    // The future of std::async waits for its task when it is destroyed, so a stuck reader has to
    // be freed before this function can return.
    if (pending.wait_for(10s) != std::future_status::ready) {
      // Lets a reader stuck in the FIFO's open go, so the test can end.
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      // Opening for writing without blocking fails when no reader is there. When it succeeds,
      // closing it again lets the reader come to the end of the file.
      if (writer >= 0) ::close(writer);
      pending.wait();
      ADD_FAILURE() << "reading the status file waited";
      return std::nullopt;
    }
    const auto value = pending.get();
    // Writing the value out and parsing it again gives the plain json type the expectations are
    // written in.
    return value ? std::optional<json>(json::parse(value->dump())) : std::nullopt;
  };

  // The limit is inclusive: a file of exactly that size is read, and one more space is enough to
  // turn it away.
  test::write_file(file, padded(STATUS_FILE_LIMIT));
  EXPECT_EQ(read_soon(), json({{"last_run", 5}})) << "a file of the limit's size is read";
  test::write_file(file, padded(STATUS_FILE_LIMIT + 1));
  EXPECT_EQ(read_soon(), std::nullopt) << "one byte more is no report";

  // Small, but nested far deeper than any report: recursive code would run out of stack on it.
  test::write_file(file, R"({"today": )" + std::string(100000, '[') + std::string(100000, ']') + "}");
  EXPECT_EQ(read_soon(), std::nullopt) << "nesting beyond the limit";
  // Contains an escaped quote directly before a brace. Code that took that quote for the end of
  // the string would count the brace as nesting.
  test::write_file(file, R"({"today": {"done": "[[[[", "note": "\"{"}, "last_run": 5})");
  EXPECT_EQ(read_soon(), json({{"today", {{"done", "[[[["}, {"note", "\"{"}}}, {"last_run", 5}}))
      << "brackets inside strings do not count";

  fs::remove(file);
  // The file has to be removed first, because mkfifo fails on a name that exists.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(read_soon(), std::nullopt) << "a FIFO";
  fs::remove(file);
  // Reading this device never reaches an end, so the kind of the target has to be checked and not
  // just the link.
  fs::create_symlink("/dev/zero", file);
  EXPECT_EQ(read_soon(), std::nullopt) << "a link to a device";
  fs::remove(file);
  // The link is made before its target exists, which is allowed; the next line creates the file it
  // points to.
  fs::create_symlink(folder / "elsewhere.json", file);
  test::write_file(folder / "elsewhere.json", small);
  EXPECT_EQ(read_soon(), json({{"last_run", 5}})) << "a link to a small regular file is read";
}
#endif

// All local-page cases in one test. The product's page range is moved to ports
// that are free now: the built-in one may be held by anything on this machine.
TEST_F(SupervisionTest, LocalWebProductsReuseAndOpenTheirPage) {
  // Four neighbouring ports with fixed roles: another program, a page answering 404, the page the
  // product serves itself later, and a page of the product that is already running.
  const int first = test::free_port_run(4);
  const auto page = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
  timing.change([&](SupervisionTiming& t) { t.local_ui_ports = std::pair{first, first + 3}; });
  server.publish("runtime-ffmpeg", "6.0", {{.name = "ffmpeg", .data = "f"}, {.name = "README", .data = "r"}});
  const json meta = {{"entry", "fake_product"}};
  // This page is not up until 3 s after a start, so during the first part nothing answers on its
  // port.
  install_fake("reelsmith", {{"serve", {{"port", first + 2}, {"server", "reelsmith-ui/1.0"}, {"delay_ms", 3000}}}}, meta);

  {  // Another program first, a 404 with the right header next, the product last.
    httplib::Server other, missing, product;
    other.Get("/", [](const auto&, auto& response) { response.set_header("Server", "uvicorn"); response.set_content("x", "text/plain"); });
    missing.Get("/", [](const auto&, auto& response) { response.status = 404; response.set_header("Server", "reelsmith-ui"); });
    // Other letter case and another version than the installed product uses: the name before the
    // slash is matched without regard to case.
    product.Get("/", [](const auto&, auto& response) { response.set_header("Server", "REELSMITH-UI/2.1"); response.set_content("x", "text/plain"); });
    ASSERT_TRUE(other.bind_to_port("127.0.0.1", first));
    ASSERT_TRUE(missing.bind_to_port("127.0.0.1", first + 1));
    ASSERT_TRUE(product.bind_to_port("127.0.0.1", first + 3));
    // listen_after_bind() does not return until the server is stopped, so each of the three needs
    // a thread of its own.
    std::thread a([&] { other.listen_after_bind(); });
    std::thread b([&] { missing.listen_after_bind(); });
    std::thread c([&] { product.listen_after_bind(); });
    // The search has to pass a wrong server name, a wrong status and a port where nobody answers
    // before it finds the last one.
    EXPECT_EQ(local_ui_url(catalog::describe_product("reelsmith")), page(first + 3));
    launch(catalog::describe_product("reelsmith"));
    EXPECT_FALSE(is_running("reelsmith")) << "the running page is reused";
    EXPECT_EQ(rows("reelsmith", "start"), 0);
    {
      std::lock_guard guard(opened_lock);
      EXPECT_EQ(opened, std::vector<std::string>{page(first + 3)});
      // Emptied so that the later check sees only the page opened by the second launch.
      opened.clear();
    }
    // The servers must be stopped before the joins, which would otherwise wait forever.
    for (auto* s : {&other, &missing, &product}) s->stop();
    a.join();
    b.join();
    c.join();
  }
  EXPECT_EQ(local_ui_url(catalog::describe_product("reelsmith")), std::nullopt);
  // With no page answering, the call gives up after the 300 ms it was allowed.
  EXPECT_EQ(open_local_ui(catalog::describe_product("reelsmith"), 300ms), std::nullopt);

  // A page that comes up 3 s after the start is opened once it answers.
  launch(catalog::describe_product("reelsmith"));
  EXPECT_TRUE(is_running("reelsmith"));
  // Compares the whole list, so the page must be opened once and only once. The lock is taken anew
  // on each try and released between them, which lets the opening thread add its entry.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard guard(opened_lock);
    return opened == std::vector<std::string>{page(first + 2)};
  }, 15s));
}

// A product the built-in table does not know serves a page because its
// release's meta says so: launching it with that description reuses the page.
TEST_F(SupervisionTest, ReleaseMetaMakesAProductALocalWebProduct) {
  const int port = test::free_port_run(1);
  // A range whose two ends are the same port covers just that one.
  const json meta = {{"entry", "fake_product"}, {"local_ui_ports", {port, port}}, {"local_ui_server", "webby"}};
  install_fake("webby", {{"run_ms", 50}}, meta);
  // Without this, a built-in entry for the product could make the test pass even if the meta were
  // ignored.
  ASSERT_FALSE(catalog::describe_product("webby").is_local_web_app()) << "only the meta names a page";
  httplib::Server product;
  product.Get("/", [](const auto&, auto& response) { response.set_header("Server", "Webby/1"); response.set_content("x", "text/plain"); });
  ASSERT_TRUE(product.bind_to_port("127.0.0.1", port));
  std::thread serving([&] { product.listen_after_bind(); });
  // The same meta is given to the description, since the launch takes the ports and the server
  // name from there.
  launch(catalog::describe_product("webby", meta));
  product.stop();
  serving.join();
  // The installed program would run for only 50 ms, too short to be sure of seeing it, so its
  // absence is shown by the history.
  EXPECT_EQ(rows("webby", "start"), 0) << "nothing started beside the running page";
  std::lock_guard guard(opened_lock);
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:" + std::to_string(port) + "/"});
}

TEST(TclLayout, LookAlikeFoldersAreFilledAndTheEnvironmentNamesTheRealOne) {
  test::TempDir temp;
  const fs::path entry = temp / "app" / "product.exe";
  test::write_file(entry, "x");
  test::write_file(temp / "app" / "_internal" / "_tcl_data" / "init.tcl", "init");
  test::write_file(temp / "app" / "_internal" / "_tcl_data" / "encoding" / "cp949.enc", "enc");
  // The look-alike folder already holds this file with other content, and "kept" must survive:
  // filling adds what is missing, here init.tcl, and overwrites nothing.
  test::write_file(temp / "app" / "_internal" / "tcl8" / "encoding" / "cp949.enc", "kept");
  test::write_file(temp / "app" / "_internal" / "_tk_data" / "tk.tcl", "tk");
  repair_tcl_layout(entry);
  EXPECT_EQ(test::read_file(temp / "app" / "_internal" / "tcl8" / "init.tcl"), "init");
  EXPECT_EQ(test::read_file(temp / "app" / "_internal" / "tcl8" / "encoding" / "cp949.enc"), "kept");
  // Begins with a value as the launcher's own process might pass on, which would send the product
  // to the wrong Tcl files.
  std::vector<std::string> environment = {"TCL_LIBRARY=/launcher/tcl", "OTHER=1"};
  tcl_environment(entry, environment);
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a link.
  EXPECT_NE(std::find(environment.begin(), environment.end(),
                      "TCL_LIBRARY=" + fs::canonical(temp / "app" / "_internal" / "_tcl_data").string()),
            environment.end());
  EXPECT_NE(std::find(environment.begin(), environment.end(),
                      "TK_LIBRARY=" + fs::canonical(temp / "app" / "_internal" / "_tk_data").string()),
            environment.end());
  // Warming up a path that does not exist is quietly given up, so it cannot make an install or a
  // launch fail.
  EXPECT_NO_THROW(_prewarm(temp / "missing", true));
}

// A launch holds the product's work lock from its first look at the record to
// the spawn, so an uninstall (here: its two steps under that lock, as another
// process would take them) never has a launch repair or start the product in a
// folder being removed.
TEST_F(SupervisionTest, LaunchWaitsForAnUninstallOfTheSameProduct) {
  const fs::path folder = install_fake("sample", {});
  // Declared outside the block that holds the lock. Destroying the future waits for the launch,
  // and inside the block that would happen while the launch is still waiting for the lock, so an
  // early exit would never end.
  std::future<std::string> launched;
  {
    const WorkLock uninstalling = lock_product("sample");
    // Runs on another thread because the launch is expected to block for as long as this one holds
    // the lock.
    launched = std::async(std::launch::async, []() -> std::string {
      try {
        launch(catalog::describe_product("sample"));
      } catch (const InstallerError& error) {
        return error.what();
      }
      return "(started)";
    });
    // Half a second without a result shows that the launch is held up and has not been refused or
    // started already.
    EXPECT_EQ(launched.wait_for(500ms), std::future_status::timeout) << "the launch waits for the lock";
    EXPECT_FALSE(is_running("sample"));
    store::remove("sample");
    // A true result here would stand for an error, so the tree must be gone before the lock is
    // released.
    ASSERT_FALSE(platform::remove_tree(paths::app_dir("sample")));
  }
  // The lock was released at the end of the block. The launch then finds no entry, which shows
  // that it reads the record after it has the lock and not before.
  EXPECT_EQ(launched.get(), "설치되어 있지 않습니다.");
  EXPECT_FALSE(fs::exists(paths::app_dir("sample"))) << "nothing of the product came back";
  EXPECT_FALSE(is_running("sample"));
}

}  // namespace
}  // namespace tavirel::launcher::installer
