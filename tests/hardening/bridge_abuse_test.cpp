// Hostile and careless page requests against a real `zelk --serve`: each is
// answered with its status, and none stops the bridge from serving others.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/http_bridge.h"
#include "tests/hardening/raw_http.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Fixture for the abuse tests. Each test starts its own ZelkServer, whose data folder is a fresh
// TempFolder and whose SESSION_ID is empty, so no test sees another test's projects or settings.
class BridgeAbuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<ZelkServer>(
        std::map<std::string, std::string>{{"XDG_DATA_HOME", data.Path()}, {"SESSION_ID", ""}});
    // A fatal failure inside SetUp stops the test body from running, so no test goes on to talk to
    // a server that never started.
    ASSERT_TRUE(server->Started());
  }

  std::string Head(const std::string& method, const std::string& path, const std::string& extra = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
           "\r\nAuthorization: Bearer " + server->Token() + "\r\nConnection: close\r\n" + extra;
  }

  // The bridge still answers an ordinary call.
  void ExpectServing() {
    // A plain call on the helper's own connection. It runs after each abuse to show the bridge
    // still answers others.
    auto [status, body] = server->Call("GetAppSettings");
    EXPECT_EQ(status, 200) << body.dump();
  }

  // This member is declared before server, so it is constructed first and destroyed last. The
  // folder therefore exists before the server starts and outlives it.
  TempFolder data;
  std::unique_ptr<ZelkServer> server;
};

// Host and Origin problems are answered 403. A token that is missing or wrong is answered 401.
TEST_F(BridgeAbuseTest, RequestsWithoutAProperHostOrOriginAreForbidden) {
  const std::string port = std::to_string(server->Port());
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // Every request closes its connection, so that the answer ends there.
  const std::string auth = "Authorization: Bearer " + server->Token() + "\r\nConnection: close\r\n";
  // The HTTP/1.0 case carries no Host line at all. The look-alike origin only begins with the real
  // origin. The padded bearer is the real token with one extra character, so a prefix match would
  // wrongly accept it.
  const Case cases[] = {
      {"no host at all", "GET /api/runtime HTTP/1.0\r\n" + auth + "\r\n", 403},
      {"host of another port", "GET /api/runtime HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + auth + "\r\n", 403},
      {"rebinding name", "GET /api/runtime HTTP/1.1\r\nHost: evil.example:" + port + "\r\n" + auth + "\r\n", 403},
      {"null origin", Head("POST", "/api/call/GetAppSettings", "Origin: null\r\nContent-Length: 2\r\n\r\n[]"), 403},
      {"look-alike origin",
       Head("POST", "/api/call/GetAppSettings", "Origin: http://127.0.0.1:" + port + ".evil\r\nContent-Length: 2\r\n\r\n[]"),
       403},
      {"token in another header", "GET /api/runtime HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Token: " +
                                      server->Token() + "\r\nConnection: close\r\n\r\n", 401},
      {"bearer with padding", "GET /api/runtime HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nAuthorization: Bearer " +
                                  server->Token() + "0\r\nConnection: close\r\n\r\n", 401},
  };
  // Each case gets its own connection, so a refusal that closes one connection cannot affect the
  // next case.
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    EXPECT_EQ(RawConnection::Status(connection.Receive(5s)), c.status) << c.name;
  }
  // All of the refusals above must leave the bridge serving.
  ExpectServing();
}

TEST_F(BridgeAbuseTest, OnlyThePagesOwnKindOfRequestIsAnswered) {
  const std::string port = std::to_string(server->Port());
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  // The cookie name carries this run's port. For example, port 40123 gives zelk_token_40123, so a
  // cookie named plain zelk_token is not accepted.
  const std::string cookie = "zelk_token_" + port;
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // A foreign Origin is refused 403 for both events and assets. A call whose Content-Type is not
  // application/json, or is absent, gets 415. A planted value ahead of the real cookie still
  // yields 200, so the bridge does not stop at the first cookie of that name.
  const Case cases[] = {
      {"event stream from a foreign page", Head("GET", "/api/events", "Origin: http://evil.example\r\n\r\n"), 403},
      {"asset from a foreign page", Head("GET", "/", "Origin: http://evil.example\r\n\r\n"), 403},
      {"a call sent as text/plain",
       Head("POST", "/api/call/GetAppSettings", "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n[]"), 415},
      {"a call sent as a form",
       Head("POST", "/api/call/GetAppSettings",
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n\r\n[]"),
       415},
      {"a call without a type", Head("POST", "/api/call/GetAppSettings", "Content-Length: 2\r\n\r\n[]"), 415},
      {"the cookie of another run's name",
       "GET /api/runtime HTTP/1.1\r\n" + host + "Cookie: zelk_token=" + server->Token() + "\r\nConnection: close\r\n\r\n",
       401},
      {"a planted cookie before the real one",
       "GET /api/runtime HTTP/1.1\r\n" + host + "Cookie: " + cookie + "=planted; " + cookie + "=" + server->Token() +
           "\r\nConnection: close\r\n\r\n",
       200},
      {"the page's own call",
       Head("POST", "/api/call/GetAppSettings",
            "Origin: http://127.0.0.1:" + port + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]"),
       200},
  };
  // Same pattern as above: one fresh connection per case, and the status of whatever arrives
  // within 5 s.
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    EXPECT_EQ(RawConnection::Status(connection.Receive(5s)), c.status) << c.name;
  }

  // Logging in: a cookie of this run's own name, and an answer never kept.
  RawConnection login(server->Port());
  // The token arrives in the query string of the page request itself. Its answer must set the
  // cookie.
  ASSERT_TRUE(login.Send("GET /?token=" + server->Token() + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"));
  const std::string answer = login.Receive(5s);
  // The trailing ';' checks that the cookie's value ends exactly at the token, with attributes
  // following.
  EXPECT_NE(answer.find("Set-Cookie: " + cookie + "=" + server->Token() + ";"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Cache-Control: no-store"), std::string::npos) << answer;
  RawConnection page(server->Port());
  // The index page, fetched with the bearer head, must carry a policy that forbids framing and
  // form posts.
  ASSERT_TRUE(page.Send(Head("GET", "/", "\r\n")));
  const std::string index = page.Receive(5s);
  EXPECT_NE(index.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(index.find("form-action 'none'"), std::string::npos);
  ExpectServing();
}

// Sixteen event streams are admitted. The seventeenth is refused with 429, while calls are still
// answered.
TEST_F(BridgeAbuseTest, EventStreamsAreCappedSoCallsKeepTheirWorkers) {
  std::vector<std::unique_ptr<RawConnection>> streams;
  // Every stream stays open inside the vector, so each one keeps holding its place while the next
  // is opened.
  for (int i = 0; i < 16; ++i) {
    streams.push_back(std::make_unique<RawConnection>(server->Port()));
    ASSERT_TRUE(streams.back()->Send(Head("GET", "/api/events", "\r\n")));
    EXPECT_EQ(RawConnection::Status(streams.back()->Receive(5s)), 200) << "stream " << i;
  }
  RawConnection refused(server->Port());
  ASSERT_TRUE(refused.Send(Head("GET", "/api/events", "\r\n")));
  EXPECT_EQ(RawConnection::Status(refused.Receive(5s)), 429);
  ExpectServing();
  // A closed stream makes room for a new one, once the bridge notices: its
  // next keep-alive comment (every 15 s) finds the page gone.
  streams.pop_back();
  bool admitted = false;
  // The 45 s window covers three 15 s keep-alive periods. Attempts repeat every half second plus
  // up to 5 s of waiting for an answer.
  const auto until = std::chrono::steady_clock::now() + 45s;
  while (!admitted && std::chrono::steady_clock::now() < until) {
    RawConnection again(server->Port());
    ASSERT_TRUE(again.Send(Head("GET", "/api/events", "\r\n")));
    // A 429, or no answer at all within 5 s, leaves admitted false, and the loop tries again.
    admitted = RawConnection::Status(again.Receive(5s)) == 200;
    if (!admitted) std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(BridgeAbuseTest, AHalfSentRequestGivesItsWorkerBackSoon) {
  // Many connections that never finish their request, then ordinary calls.
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Each of the 100 connections stops in the middle of its Host line and never sends the blank
  // line that ends a head.
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server->Port()));
    ASSERT_TRUE(idle.back()->Send("POST /api/call/GetAppSettings HTTP/1.1\r\nHost: 127.0.0.1"));
  }
  // The calls are answered once the idle ones are dropped, seconds later.
  for (int i = 0; i < 3; ++i) ExpectServing();
}

TEST_F(BridgeAbuseTest, SlowHeadsAndIdleConnectionsNeverKeepThePagesCallsWaiting) {
  // 150 connections that send their head one line every two seconds (no
  // token needed for that), and 150 kept alive after a request, then idle.
  std::vector<std::unique_ptr<RawConnection>> slow;
  // These 150 connections send only a request line. The dribble thread below adds the rest, one
  // header at a time.
  for (int i = 0; i < 150; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server->Port()));
    ASSERT_TRUE(slow.back()->Send("GET /api/runtime HTTP/1.1\r\n"));
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  // These requests omit Connection: close, so after their 200 the connections stay open and idle.
  for (int i = 0; i < 150; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server->Port()));
    const std::string request = "GET /api/runtime HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
                                "\r\nAuthorization: Bearer " + server->Token() + "\r\n\r\n";
    ASSERT_TRUE(idle.back()->Send(request));
    ASSERT_EQ(RawConnection::Status(idle.back()->Receive(5s, 12)), 200) << "idle " << i;
  }
  // The flag is shared between this thread and the dribble thread, so it is atomic.
  std::atomic<bool> done{false};
  // Roughly every two seconds (20 sleeps of 100 ms), every slow connection gets one more header
  // line. Send results are ignored because the bridge may already have cut a connection off. The
  // short sleeps let the thread notice done within about 100 ms instead of 2 s.
  std::thread dribble([&] {
    for (int line = 0; !done; ++line) {
      for (auto& connection : slow) (void)connection->Send("X-Line-" + std::to_string(line) + ": slow\r\n");
      for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(100ms);
    }
  });

  // The page calls all the while; each call answers at once.
  double slowest = 0;
  // For 7 s the test calls Greet, then pauses 100 ms, recording the longest single call in
  // seconds. At most about 70 calls fit in that time.
  const auto until = std::chrono::steady_clock::now() + 7s;
  int calls = 0;
  while (std::chrono::steady_clock::now() < until) {
    const auto started = std::chrono::steady_clock::now();
    auto [status, body] = server->Call("Greet", json::array({"page"}));
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    EXPECT_EQ(status, 200) << body.dump();
    ++calls;
    std::this_thread::sleep_for(100ms);
  }
  // The dribbling heads are cut off once their deadline passed.
  EXPECT_TRUE(slow.front()->ClosedByPeer(5s));
  // Setting done before joining ends the dribble loop. Without it, the join would wait forever.
  done = true;
  dribble.join();
  // More than 20 iterations in 7 s means each one averaged under about a third of a second,
  // including its 100 ms pause.
  EXPECT_GT(calls, 20);
  EXPECT_LT(slowest, 1.0) << "the slowest of " << calls << " calls";
  std::printf("%d calls beside 150 slow and 150 idle connections: the slowest took %.1f ms\n", calls, slowest * 1000);
}

// All 400 connections come from the same loopback peer and send nothing. The bridge must close the
// first within 5 s and leave the last open, so it evicts the oldest first.
TEST_F(BridgeAbuseTest, WaitingConnectionsOfOnePeerAreBoundedOldestFirst) {
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 400; ++i) silent.push_back(std::make_unique<RawConnection>(server->Port()));
  // The oldest gave way to the newer ones; the newest still wait.
  EXPECT_TRUE(silent.front()->ClosedByPeer(5s));
  EXPECT_FALSE(silent.back()->ClosedByPeer(100ms));
  ExpectServing();
}

TEST_F(BridgeAbuseTest, ARefusedRequestClosesItsConnectionSoItsBodyIsNeverReadAsARequest) {
  // A complete, authorized request that travels as the body of each refused request. If the bridge
  // kept reading after refusing, it would answer this as a second request.
  const std::string smuggled = Head("GET", "/api/runtime", "\r\n");
  const std::string port = std::to_string(server->Port());
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  // The first case declares one byte more than kMaxUploadBody and expects 413. The other two
  // declare a Content-Length equal to smuggled.size(), so the smuggled request is exactly their
  // body.
  const Case cases[] = {
      {"an upload declared over the limit",
       "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nAuthorization: Bearer " + server->Token() +
           "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
           std::to_string(shell::HttpBridge::kMaxUploadBody + 1) + "\r\n\r\n",
       413},
      {"a call without the token",
       "POST /api/call/Greet HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n",
       401},
      {"a body sent to a page file",
       "POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nContent-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n",
       405},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    // The body is a request of its own, sent with the head: it must not be answered.
    ASSERT_TRUE(connection.Send(c.head + smuggled)) << c.name;
    const std::string answer = connection.Receive(5s);
    EXPECT_EQ(RawConnection::Status(answer), c.status) << c.name;
    // The search starts at position 1, which skips the answer's own status line. Any later
    // "HTTP/1.1" means a second answer followed.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": a second answer in " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
  }
  ExpectServing();
}

TEST_F(BridgeAbuseTest, UploadNamesThatCannotBeStoredAreRefusedAndLeaveNothing) {
  // Sends one multipart part per name, each holding the five bytes "bytes", under boundary "b".
  // Returns the status and the text after the first blank line, which is the answer's body.
  const auto upload = [&](const std::vector<std::string>& names) {
    std::string body;
    for (const auto& name : names) {
      body += "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\nbytes\r\n";
    }
    body += "--b--\r\n";
    RawConnection connection(server->Port());
    EXPECT_TRUE(connection.Send(Head("POST", "/api/upload",
                                     "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n") +
                                body));
    const std::string answer = connection.Receive(5s);
    return std::make_pair(RawConnection::Status(answer), answer.substr(answer.find("\r\n\r\n") + 4));
  };
  // A good upload shows where the staging folder is.
  auto [status, body] = upload({"fine.png"});
  ASSERT_EQ(status, 200) << body;
  const std::string first = json::parse(body)["result"][0];
  // The stored file sits in a folder of its own. Two parent_path steps reach the staging folder,
  // whose entries staged() counts.
  const std::filesystem::path staging = std::filesystem::path(first).parent_path().parent_path();
  const auto staged = [&] {
    return std::distance(std::filesystem::directory_iterator(staging), std::filesystem::directory_iterator());
  };
  ASSERT_EQ(staged(), 1);

  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  // The 300-character name is 296 'a' plus ".png". The last case shows that a good file sent
  // alongside a bad one must not stay either.
  const Case cases[] = {
      {"not UTF-8", {"\xff\xfe.png"}},
      {"the parent folder", {".."}},
      {"empty", {""}},
      {"300 characters", {std::string(296, 'a') + ".png"}},
      {"a good file, then a bad one", {"good.png", "\xc3\x28.png"}},
  };
  // Each case must answer 400 with a JSON body holding "error" and leave the staging folder at its
  // single entry. Parsing with exceptions off turns a non-JSON body into a failed check rather
  // than a thrown error.
  for (const auto& c : cases) {
    auto [refused, reason] = upload(c.files);
    EXPECT_EQ(refused, 400) << c.name << ": " << reason;
    EXPECT_TRUE(json::parse(reason, nullptr, false).contains("error")) << c.name << ": " << reason;
    EXPECT_EQ(staged(), 1) << c.name << ": something stayed in the staging folder";
  }

  // An upload that was never added goes once it is an hour old.
  std::filesystem::last_write_time(std::filesystem::path(first).parent_path(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // The first upload's folder was made two hours old just before this. A new upload removes it,
  // adds its own folder, and leaves the count at 1.
  auto [later, laterBody] = upload({"later.png"});
  ASSERT_EQ(later, 200) << laterBody;
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(json::parse(laterBody)["result"][0].get<std::string>()));
  EXPECT_EQ(staged(), 1);
  ExpectServing();
}

TEST_F(BridgeAbuseTest, TwoContentLengthsThatDisagreeAreRefused) {
  struct Case {
    const char* name;
    std::string lengths;
    int status;
  };
  // The body "[]" is 2 bytes. Two Content-Length headers that disagree (2 and 40) get 400.
  // Repeating the same value twice is accepted.
  const Case cases[] = {
      {"two that disagree", "Content-Length: 2\r\nContent-Length: 40\r\n", 400},
      {"the same twice", "Content-Length: 2\r\nContent-Length: 2\r\n", 200},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(
        Head("POST", "/api/call/GetAppSettings", "Content-Type: application/json\r\n" + c.lengths + "\r\n[]")));
    EXPECT_EQ(RawConnection::Status(connection.Receive(5s)), c.status) << c.name;
  }
  ExpectServing();
}

TEST_F(BridgeAbuseTest, AnOverlongUploadIsRefusedWithoutBeingHeldInMemory) {
  const long before = server->ResidentKilobytes();
  RawConnection connection(server->Port());
  const std::string boundary = "zelkboundary";
  // Chunked transfer declares no length up front, so the bridge can only find the excess while it
  // reads.
  ASSERT_TRUE(connection.Send(Head("POST", "/api/upload",
                                   "Content-Type: multipart/form-data; boundary=" + boundary +
                                       "\r\nTransfer-Encoding: chunked\r\n\r\n")));
  const std::string partHead = "--" + boundary +
                               "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.png\"\r\n"
                               "Content-Type: image/png\r\n\r\n";
  // Frames data as one chunk: a hex size line, the data, then CRLF. For example, 1 MiB becomes
  // "100000\r\n", then the data, then "\r\n".
  auto chunked = [](const std::string& data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return std::string(size) + data + "\r\n";
  };
  ASSERT_TRUE(connection.Send(chunked(partHead)));
  const std::string megabyte(1 << 20, 'x');
  std::string response;
  // Up to 600 one-MiB chunks are sent. Sending stops once a write fails or an answer is readable
  // without waiting.
  for (int sent = 0; sent < 600 && response.empty(); ++sent) {
    if (!connection.Send(chunked(megabyte))) break;
    if (connection.Readable(0ms)) response = connection.Receive(1s);
  }
  // If nothing arrived while sending, the answer gets 10 more seconds.
  if (response.empty()) response = connection.Receive(10s);
  EXPECT_EQ(RawConnection::Status(response), 413) << response.substr(0, 200);
  // 600 MiB were offered: the server's memory grew by far less.
  EXPECT_LT(server->ResidentKilobytes() - before, 100 * 1024);
  ExpectServing();
}

// Names ending in .mp4, .mov (in any case, as CLIP.MOV shows), .m4v, .webm or .mkv get 4 GiB.
// Every other name gets 512 MiB. "clip.mp4.png" shows that only the final extension counts, and a
// bare "mp4" has no extension.
TEST(UploadLimitTest, VideoClipsMayBeFarLargerThanOtherFiles) {
  const std::pair<const char*, size_t> cases[] = {
      {"holiday.mp4", size_t{4} << 30}, {"CLIP.MOV", size_t{4} << 30}, {"a.m4v", size_t{4} << 30},
      {"a.webm", size_t{4} << 30},      {"a.mkv", size_t{4} << 30},    {"photo.png", size_t{512} << 20},
      {"song.mp3", size_t{512} << 20},  {"clip.mp4.png", size_t{512} << 20}, {"mp4", size_t{512} << 20},
  };
  for (const auto& [name, limit] : cases) EXPECT_EQ(shell::HttpBridge::UploadLimit(name), limit) << name;
  // One clip of the largest size fits in a request, with its form's lines.
  EXPECT_GT(shell::HttpBridge::kMaxUploadBody, shell::HttpBridge::kMaxUploadVideo);
}

TEST_F(BridgeAbuseTest, PlaybackCopiesAreServedInPiecesAndNothingElseIs) {
  // A playback copy needs an open project, so the app is initialized and the demo opened first.
  ASSERT_EQ(server->Call("InitializeApplication").first, 200);
  ASSERT_EQ(server->Call("OpenDemoProject", nlohmann::json::array({"Demo"})).first, 200);
  auto [status, prepared] = server->Call("PreparePlayback");
  ASSERT_EQ(status, 200);
  ASSERT_TRUE(prepared.contains("result")) << prepared.dump();
  const std::string url = prepared["result"]["url"];
  RawConnection whole(server->Port());
  // A HEAD request learns the copy's size. The 16 skipped characters are "Content-Length: ", and
  // stoull stops at the line end.
  ASSERT_TRUE(whole.Send(Head("HEAD", url, "\r\n")));
  const std::string head = whole.Receive(5s);
  const size_t lengthAt = head.find("Content-Length: ");
  ASSERT_NE(lengthAt, std::string::npos) << head;
  const std::string size = std::to_string(std::stoull(head.substr(lengthAt + 16)));
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string expect;  // text the answer must hold
  };
  // Suffix -0 and a start equal to the size both name no bytes, so they get 416. bytes=-1 yields 1
  // byte. Range 100-199 is inclusive, so 100 bytes. Encoded or plain ../ paths and an unknown copy
  // name get 404.
  const Case cases[] = {
      {"an empty suffix", Head("GET", url, "Range: bytes=-0\r\n\r\n"), 416, "Content-Range: bytes */" + size},
      {"a start at the end", Head("GET", url, "Range: bytes=" + size + "-\r\n\r\n"), 416, "Content-Range: bytes */"},
      {"the last byte", Head("GET", url, "Range: bytes=-1\r\n\r\n"), 206, "Content-Length: 1"},
      {"a piece, as a player seeks", Head("GET", url, "Range: bytes=100-199\r\n\r\n"), 206, "Content-Length: 100"},
      {"the whole copy", Head("GET", url, "\r\n"), 200, "Content-Type: video/mp4"},
      {"without the token",
       "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) + "\r\nConnection: close\r\n\r\n",
       401, ""},
      {"a document of the session", Head("GET", "/api/playback/..%2Fproject.json", "\r\n"), 404, ""},
      {"a path out of the cache", Head("GET", "/api/playback/../../app-settings.json", "\r\n"), 404, ""},
      {"a copy that does not exist", Head("GET", "/api/playback/playback-0000000000000000.mp4", "\r\n"), 404, ""},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    const std::string answer = connection.Receive(5s);
    EXPECT_EQ(RawConnection::Status(answer), c.status) << c.name;
    // An empty expect means only the status is checked.
    if (!c.expect.empty()) {
      EXPECT_NE(answer.find(c.expect), std::string::npos) << c.name << ": " << answer.substr(0, 300);
    }
  }
}

TEST_F(BridgeAbuseTest, HundredMegabyteBodiesAreRefusedWhileOthersAreServed) {
  // A chunk of spaces. After the opening "[", the body stays JSON whitespace however far it grows.
  const std::string chunk(1 << 20, ' ');
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
  };
  // One case announces 100 MiB (100u << 20 = 104857600 bytes) up front. The other sends chunks
  // with no length.
  const Case cases[] = {
      {"announced length",
       Head("POST", "/api/call/Greet",
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(100u << 20) + "\r\n\r\n"),
       false},
      {"chunked", Head("POST", "/api/call/Greet", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"),
       true},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(c.head + (c.chunked ? "1\r\n[\r\n" : "[")));
    // Keep sending while others call; stop once the bridge answers.
    std::string response;
    // Each round sends 1 MiB ("100000" in hex for the chunked case). Every twentieth round, a
    // plain call on another connection must still succeed.
    for (int sent = 0; sent < 100 && response.empty(); ++sent) {
      if (!connection.Send(c.chunked ? "100000\r\n" + chunk + "\r\n" : chunk)) break;
      if (sent % 20 == 0) ExpectServing();
      if (connection.Readable(0ms)) response = connection.Receive(1s);
    }
    if (response.empty()) response = connection.Receive(10s);
    EXPECT_EQ(RawConnection::Status(response), 413) << c.name << ": " << response.substr(0, 200);
  }
  ExpectServing();
}

TEST_F(BridgeAbuseTest, AClientThatNeverReadsItsEventStreamBlocksNoOne) {
  // A page that subscribes and then never reads.
  RawConnection stalled(server->Port());
  // This page subscribes and then never reads, so its socket buffer fills as events pile up.
  ASSERT_TRUE(stalled.Send(Head("GET", "/api/events", "\r\n")));
  // The helper's own listener reads events normally. Its received events are counted through
  // Events() below.
  server->ListenEvents();

  // Many events, with large payloads, while the stalled page's socket fills.
  ASSERT_EQ(server->Call("CreateNewProject").first, 200);
  json settings = server->Call("GetProjectSetting").second["result"];
  auto settingEventsSoFar = [&] {
    size_t count = 0;
    for (const auto& event : server->Events()) count += event.name == "updateStateProjectSetting";
    return count;
  };
  // The events of creating the project arrive first; the timeline is its last.
  const auto created = server->WaitForEvent("updateStateTimeline");
  // The wait must have produced the timeline event. Otherwise the counts below would start from an
  // incomplete baseline.
  ASSERT_TRUE(std::any_of(created.begin(), created.end(), [](const auto& event) {
    return event.name == "updateStateTimeline";
  })) << "the project's events never arrived";
  // The baseline excludes the setting events from creating the project, so only the 300 updates
  // below are counted.
  const size_t before = settingEventsSoFar();
  const int calls = 300;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    // fps runs through 10 to 59, so each call sends a value different from the one before.
    settings["video"]["fps"] = 10 + i % 50;
    auto [status, body] = server->Call("UpdateProjectSetting", json::array({settings}));
    ASSERT_EQ(status, 200) << body.dump();
    ASSERT_FALSE(body.contains("error")) << body.dump();
  }
  // This measures only the calls themselves, not the delivery of their events.
  auto elapsed = std::chrono::steady_clock::now() - started;
  // Waits up to 30 s for the reading listener to see all 300 new setting events.
  server->WaitForEvents(
      [&](const std::vector<ZelkServer::Event>& events) {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const auto& event) {
                 return event.name == "updateStateProjectSetting";
               })) >= before + calls;
      },
      30s);
  // Exactly before + calls: each update produced one event for the reading listener, none lost or
  // repeated, despite the stalled page.
  EXPECT_EQ(settingEventsSoFar(), before + calls);
  // The figure is printed, not asserted: the point is that the calls ended.
  std::printf("%d calls with a stalled event reader: %.2f s\n", calls,
              std::chrono::duration<double>(elapsed).count());
  // The stalled stream is still open here, and ordinary calls must still be answered.
  ExpectServing();
}

}  // namespace
}  // namespace zelk::testing
