// Requests on the server's socket that no client of ours sends: each is
// refused with a message naming what is wrong, and the server neither
// forks nor stops serving. A user other than the desktop's owner is refused
// even when the socket's modes would let them in.
#include "warm_fixture.h"

#include <wire.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <numeric>

namespace warm_test {
namespace {

namespace wire = warm::wire;

// Sends the launch server one damaged request per case and compares the text of its refusal.
// valid() lays out a well-formed message, a case's function edits or replaces it, and refusal_of()
// sends it on a fresh connection and turns whatever comes back into a string. Trouble on the way
// is returned in angle brackets, so a failed comparison shows its reason. Messages hold plain
// descriptor numbers and do not own them: the fixture or the test must keep them open until the
// message is sent.
struct Message {
    std::vector<char> bytes;
    std::vector<int> fds;
};

class ForgedRequestTest : public WarmTest {
protected:
    void SetUp() override {
        WarmTest::SetUp();
        // O_PATH names the directory without needing read permission on it.
        directory = ::open(tmp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    void TearDown() override {
        ::close(directory);
        ::close(null);
        WarmTest::TearDown();
    }

    // A request as the client would make it, for descriptors 0-2 on
    // /dev/null; the cases change it.
    Message valid(const std::string& command_line = "0000000099", const std::string& env = std::string("A=b\0", 4),
                  const std::vector<int32_t>& targets = {0, 1, 2}) {
        wire::RequestHeader h{};
        h.magic = wire::request_magic;
        h.descriptor_count = static_cast<uint32_t>(targets.size());
        h.umask = 022;
        h.process_group = ::getpgrp();
        h.command_line_length = static_cast<uint32_t>(command_line.size());
        h.environment_length = static_cast<uint32_t>(env.size());
        // These are the test's own limits. The server refuses a hard limit above its own, so a
        // valid request depends on the server's being no lower.
        for (int r = 0; r < RLIM_NLIMITS; ++r) {
            rlimit l{};
            ::getrlimit(static_cast<__rlimit_resource_t>(r), &l);
            h.limits[r][0] = l.rlim_cur;
            h.limits[r][1] = l.rlim_max;
        }
        Message m;
        // The header's room is taken first and filled last, because its size field counts the
        // whole message. With the defaults that is the header plus 12 bytes of numbers, 10 of
        // command line and 4 of environment.
        m.bytes.resize(sizeof h);
        for (int32_t t : targets) append(m, &t, sizeof t);
        append(m, command_line.data(), command_line.size());
        append(m, env.data(), env.size());
        h.size = static_cast<uint32_t>(m.bytes.size());
        std::memcpy(m.bytes.data(), &h, sizeof h);
        // One descriptor more than there are numbers: the directory goes first, then one for each
        // number. Three numbers make four descriptors, so dropping the last gives the "carries 3"
        // case.
        m.fds.assign(targets.size() + 1, null);
        m.fds[0] = directory;
        return m;
    }

    static void append(Message& m, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        m.bytes.insert(m.bytes.end(), p, p + size);
    }
    // The reference points into the vector's buffer, so it is void once the bytes are resized or
    // the message is replaced.
    static wire::RequestHeader& header(Message& m) { return *reinterpret_cast<wire::RequestHeader*>(m.bytes.data()); }

    int connect_to_server() const {
        // SOCK_SEQPACKET keeps message boundaries: one sendmsg is one whole request, and one recv
        // one whole reply.
        int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(s);
            return -1;
        }
        // A silent server ends as "<no reply>" instead of hanging the test. The server's own wait
        // for a request must be shorter than these ten seconds for the case that sends nothing.
        timeval t{10, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        // A packet must fit the send buffer whole, and the oversized case exceeds
        // max_request_size. The kernel caps this value at its configured maximum; a packet that
        // still does not fit shows as "<cannot send: ...>".
        int buffer = 1 << 20;
        ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        return s;
    }

    // Sends `m` (nothing when it has no bytes) and returns the refusal's
    // text, or what came instead.
    std::string refusal_of(const Message& m) const {
        int s = connect_to_server();
        if (s < 0) return "<cannot connect>";
        if (!m.bytes.empty()) {
            iovec part{const_cast<char*>(m.bytes.data()), m.bytes.size()};
            msghdr msg{};
            msg.msg_iov = &part;
            msg.msg_iovlen = 1;
            // CMSG_SPACE includes the padding after the data and sizes the buffer; CMSG_LEN below
            // leaves that padding out.
            std::vector<char> control(CMSG_SPACE(m.fds.size() * sizeof(int)));
            if (!m.fds.empty()) {
                msg.msg_control = control.data();
                msg.msg_controllen = control.size();
                cmsghdr* c = CMSG_FIRSTHDR(&msg);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(m.fds.size() * sizeof(int));
                std::memcpy(CMSG_DATA(c), m.fds.data(), m.fds.size() * sizeof(int));
            }
            // MSG_NOSIGNAL turns a connection the server has already closed into an error, where
            // SIGPIPE would end the test program.
            if (::sendmsg(s, &msg, MSG_NOSIGNAL) < 0) {
                ::close(s);
                return std::string("<cannot send: ") + std::strerror(errno) + ">";
            }
        }
        wire::Reply reply{};
        ssize_t got = ::recv(s, &reply, sizeof reply, 0);
        ::close(s);
        // A timeout (-1), a closed connection (0) and a short reply all differ from the full size
        // and end here.
        if (got != sizeof reply || reply.magic != wire::reply_magic) return "<no reply>";
        if (reply.kind != wire::ReplyKind::refused) return "<not refused>";
        reply.text[sizeof reply.text - 1] = '\0';
        return reply.text;
    }

    int directory = -1;
    int null = -1;
};

TEST_F(ForgedRequestTest, EachIsRefusedAndNothingIsForked) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    struct Forgery {
        const char* what;
        // May edit the message in place or assign a whole new one.
        std::function<void(Message&)> forge;
        const char* refusal;
    };
    const std::vector<Forgery> forgeries = {
        {"garbage", [](Message& m) { std::memset(m.bytes.data(), 'x', m.bytes.size()); }, "not a launch request"},
        {"too short", [](Message& m) { m.bytes.resize(8); }, "too short (8 bytes)"},
        {"size that lies", [](Message& m) { header(m).size += 1; }, "bytes but has"},
        {"parts beyond the message", [](Message& m) { header(m).command_line_length = 0x7FFFFFF0; },
         "parts do not add up"},
        {"count beyond the bound",
         [](Message& m) {
             // Only the count changes, while the message still holds three numbers. The expected
             // text therefore needs the bound to be checked before the parts are added up.
             header(m).descriptor_count = wire::max_descriptors + 1;
         },
         "at most 128 are taken"},
        {"fewer descriptors than named", [](Message& m) { m.fds.pop_back(); }, "carries 3"},
        {"no descriptors", [](Message& m) { m.fds.clear(); }, "carries 0"},
        {"too many descriptors",
         [this](Message& m) {
             // With the directory this makes 201 descriptors, still under the 253 Linux passes in
             // one message, so the refusal has to come from the server and not from sendmsg.
             std::vector<int32_t> many(200);
             std::iota(many.begin(), many.end(), 0);
             m = valid("0000000099", std::string("A=b\0", 4), many);
         },
         "at most 128 are taken"},
        {"directory that is a pipe", [&](Message& m) { m.fds[0] = pipe_ends[0]; }, "not a directory"},
        {"no standard descriptors",
         [](Message& m) {
             // The numbers start right after the header. Overwriting three with three keeps size
             // and count true, so only the numbers are wrong.
             int32_t high[3] = {3, 4, 5};
             std::memcpy(m.bytes.data() + sizeof(wire::RequestHeader), high, sizeof high);
         },
         "0, 1 and 2 are not all given"},
        {"a number twice",
         [](Message& m) {
             // 2 is missing here as well, so the repeated number has to be noticed before the
             // missing one.
             int32_t twice[3] = {0, 1, 1};
             std::memcpy(m.bytes.data() + sizeof(wire::RequestHeader), twice, sizeof twice);
         },
         "named twice"},
        {"a number out of range", [this](Message& m) { m = valid("0000000099", std::string("A=b\0", 4), {0, 1, 2, 70000}); },
         "out of range"},
        {"command line of words", [this](Message& m) { m = valid("run this!!"); }, "not ten decimal digits"},
        {"command line too long", [this](Message& m) { m = valid("00000000990"); }, "not ten decimal digits"},
        {"environment not ended", [this](Message& m) { m = valid("0000000099", "A=b"); }, "not ended"},
        {"environment entry without a name",
         [this](Message& m) { m = valid("0000000099", std::string("=b\0", 3)); }, "not NAME=VALUE"},
        {"umask beyond its bits", [](Message& m) { header(m).umask = 01000; }, "umask"},
        {"soft limit above hard",
         [](Message& m) {
             header(m).limits[RLIMIT_CORE][0] = 10;
             header(m).limits[RLIMIT_CORE][1] = 5;
         },
         "soft resource limit"},
        {"hard limit above the server's",
         [](Message& m) { header(m).limits[RLIMIT_NOFILE][1] = header(m).limits[RLIMIT_NOFILE][1] + 1; },
         "above the server's"},
        {"larger than a request may be",
         [this](Message& m) { m = valid("0000000099", "A=" + std::string(wire::max_request_size, 'v') + '\0'); },
         "larger than"},
        {"no request at all", [](Message& m) { m.bytes.clear(); }, "no request came within"},
    };
    for (const Forgery& f : forgeries) {
        SCOPED_TRACE(f.what);
        Message m = valid();
        f.forge(m);
        // On a mismatch the message is sent a second time, and the text printed is that second
        // answer.
        EXPECT_NE(refusal_of(m).find(f.refusal), std::string::npos) << refusal_of(m);
        EXPECT_EQ(launches(), std::vector<pid_t>{}) << described(launches());
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    // Signal 0 only asks whether the process exists; the launch at the end shows that it still
    // serves.
    EXPECT_EQ(::kill(server, 0), 0);
    EXPECT_NE(server_log().find("launch request refused: not a launch request"), std::string::npos);
    EXPECT_NE(launch(true, {program("cmdrc.so"), "4"}).out.find("\"warm\": true"), std::string::npos);
}

// The desktop directory keeps other users out; the server checks the
// peer's credentials even so, here with the directory and socket opened up.
TEST_F(ForgedRequestTest, AnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Execute permission alone lets others pass through to a path they know, without listing the
    // directory.
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    fs::permissions(tmp / "desktop", fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    // Connecting to a Unix socket needs write permission on it.
    fs::permissions(socket_path, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
    int result[2];
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
    // Giving up root cannot be undone, so a child does it and passes the text back through the
    // pipe. It leaves by _exit, so the test's teardown does not run twice.
    pid_t other = ::fork();
    if (other == 0) {
        ::close(result[0]);
        // The group goes first, since after setuid the process may no longer change it. The empty
        // message sends nothing, so the refusal can rest only on who connected.
        std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? refusal_of(Message{}) : "<no setuid>";
        (void)!::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result[1]);
    // Zeroed and read one byte short, so the text is terminated even if the child wrote nothing.
    char text[512] = {};
    (void)!::read(result[0], text, sizeof text - 1);
    ::close(result[0]);
    ::waitpid(other, nullptr, 0);
    EXPECT_NE(std::string(text).find("uid 65534 is not the desktop's owner"), std::string::npos) << text;
    EXPECT_EQ(launches(), std::vector<pid_t>{}) << described(launches());
}

}  // namespace
}  // namespace warm_test
