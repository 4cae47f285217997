// --damage: the bytes each damage gives, the same bytes on every run, and
// one line on standard error a damage.
#include <regex>
#include <sstream>

#include "packet_builder.h"
#include "serve_fixture.h"

namespace {

using namespace serve_test;

std::vector<std::string> DamageLines(const fs::path &errors) {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(errors));
    for (std::string line; std::getline(text, line);) {
        if (line.find(": packet ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// camera.zpk: packet 2 at offset 3317, packet 5 at 4281 (348 bytes),
// packet 7 at 4977, packet 9 at 5572.
TEST_F(ServeTest, EachDamageDoesWhatItsLineSays) {
    const Bytes file = ReadFile(Sample("camera.zpk"));
    Server server = Start({"camera.zpk", "--rate", "1e9", "--damage", "flip:packet=2,byte=30", "--damage",
                           "drop:packet=5", "--damage", "insert:packet=7,bytes=16", "--damage",
                           "drop:packet=9,byte=4,bytes=3", "--damage", "flip:packet=3,byte=99999,mask=0x01"});
    ASSERT_GT(server.port, 0);
    const Bytes got = Fetch(server.port);
    EXPECT_EQ(Stop(server), 0);

    Bytes expected = file;
    expected[3347] = static_cast<char>(file[3347] ^ 0xff);
    expected.erase(5576, 3);
    expected.insert(4977, got.substr(4977 - 348, 16));  // the 16 inserted bytes, whatever their values
    expected.erase(4281, 348);
    ASSERT_EQ(got.size(), file.size() - 348 + 16 - 3);
    EXPECT_EQ(Difference(got, expected), "");
    EXPECT_NE(got.substr(4977 - 348, 16), file.substr(4977, 16));
    EXPECT_EQ(DamageLines(server.errors),
              (std::vector<std::string>{
                  "zorvel-serve: client 1: packet 2, byte 30 (offset 3347 of camera.zpk): flipped 0x30 to 0xcf",
                  "zorvel-serve: client 1: packet 3 (offset 3665 of camera.zpk): nothing done: it has 348 bytes, "
                  "no byte 99999",
                  "zorvel-serve: client 1: packet 5 (offset 4281 of camera.zpk): dropped, all 348 bytes",
                  "zorvel-serve: client 1: packet 7, byte 0 (offset 4977 of camera.zpk): inserted 16 bytes before it",
                  "zorvel-serve: client 1: packet 9, byte 4 (offset 5576 of camera.zpk): dropped 3 bytes from it",
              }));
}

// Two servers, the same RULE: the same bytes and the same lines; every
// random line names a packet, a byte and what was done, and their count
// matches the change in size.
TEST_F(ServeTest, RandomDamageWithASeedGivesTheSameBytesEveryTime) {
    const Bytes file = ReadFile(Sample("recording.zpk"));
    Bytes streams[2];
    std::vector<std::string> lines[2];
    for (int run = 0; run < 2; ++run) {
        Server server = Start({"recording.zpk", "--rate", "1e9", "--damage", "random:seed=42,rate=0.001"});
        ASSERT_GT(server.port, 0);
        streams[run] = Fetch(server.port);
        EXPECT_EQ(Stop(server), 0);
        lines[run] = DamageLines(server.errors);
    }
    EXPECT_EQ(Difference(streams[0], streams[1]), "");
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(streams[0], file);
    const std::regex line(
        R"(zorvel-serve: client 1: packet \d+, byte \d+ \(offset \d+ of recording\.zpk\): )"
        R"((flipped 0x[0-9a-f]{2} to 0x[0-9a-f]{2}|dropped it, 0x[0-9a-f]{2}|inserted 1 byte 0x[0-9a-f]{2} before it) \(random\))");
    long long inserted = 0, dropped = 0;
    for (const std::string &text : lines[0]) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        inserted += text.find("inserted") != std::string::npos;
        dropped += text.find("dropped") != std::string::npos;
    }
    // About 0.001 of the recording's packet bytes.
    EXPECT_GT(lines[0].size(), 100u);
    EXPECT_LT(lines[0].size(), 330u);
    EXPECT_EQ(static_cast<long long>(streams[0].size()) - static_cast<long long>(file.size()), inserted - dropped);

    // Another seed, other damage.
    Server other = Start({"recording.zpk", "--rate", "1e9", "--damage", "random:seed=43,rate=0.001"});
    ASSERT_GT(other.port, 0);
    EXPECT_NE(Fetch(other.port), streams[0]);
    EXPECT_EQ(Stop(other), 0);
}

TEST_F(ServeTest, RandomFlipsOnlyKeepTheSize) {
    Server server = Start({"camera.zpk", "--rate", "1e9", "--damage", "random:seed=7,rate=0.01,kinds=flip"});
    ASSERT_GT(server.port, 0);
    const Bytes got = Fetch(server.port), file = ReadFile(Sample("camera.zpk"));
    EXPECT_EQ(Stop(server), 0);
    ASSERT_EQ(got.size(), file.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const unsigned change = static_cast<uint8_t>(got[i] ^ file[i]);
        differing += change != 0;
        EXPECT_EQ(change & (change - 1), 0u) << "more than one bit at " << i;
    }
    EXPECT_EQ(differing, DamageLines(server.errors).size());
    EXPECT_GT(differing, 300u);
}

// A leading 0 is a decimal digit, not an octal prefix; each --damage takes
// one RULE, so the recordings may follow it.
TEST_F(ServeTest, DamageNumbersAreDecimalOrHexadecimal) {
    Server server = Start({"--rate", "1e9", "--damage", "flip:packet=010,byte=0x1E,mask=0x01", "--damage",
                           "flip:packet=011,byte=30", "camera.zpk", "audio.zpk"});
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(Fetch(server.port).size(), 52334u + 2962u);
    EXPECT_EQ(Stop(server), 0);
    const std::vector<std::string> lines = DamageLines(server.errors);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 43), "zorvel-serve: client 1: packet 10, byte 30 ");
    EXPECT_EQ(lines[1].substr(0, 43), "zorvel-serve: client 1: packet 11, byte 30 ");
}

// Rate 1: every byte of a packet of 300000 bytes (two pieces and more) has
// a bit flipped, each with its line, as fast as for a few changes.
TEST_F(ServeTest, RandomDamageAtEveryByteOfALargePacket) {
    const auto packet = zorvel::test::PacketBuilder().Payload(300000, 0x5a).Build();
    const Bytes file(packet.begin(), packet.end());
    Write("large.zpk", file);
    Server server = Start({"large.zpk", "--rate", "1e9", "--damage", "random:seed=3,rate=1,kinds=flip"}, dir_);
    ASSERT_GT(server.port, 0);
    const int client = Connect(server.port);
    const Bytes got = ReadAll(client, SIZE_MAX, 30);
    close(client);
    EXPECT_EQ(Stop(server), 0);
    ASSERT_EQ(got.size(), file.size());
    size_t oneBit = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const unsigned change = static_cast<uint8_t>(got[i] ^ file[i]);
        oneBit += change != 0 && (change & (change - 1)) == 0;
    }
    EXPECT_EQ(oneBit, file.size());
    EXPECT_EQ(DamageLines(server.errors).size(), file.size());
}

// A damage for a packet the stream never reaches is told when it ends.
TEST_F(ServeTest, ADamageBeyondTheLastPacketIsToldAtTheEnd) {
    Server server = Start({"camera.zpk", "--rate", "1e9", "--damage", "drop:packet=143", "--damage",
                           "flip:packet=142,byte=0"});
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(Fetch(server.port).size(), 52334u);
    EXPECT_EQ(Stop(server), 0);
    const std::vector<std::string> lines = DamageLines(server.errors);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "zorvel-serve: client 1: packet 143: nothing done: the stream ended after 143 packets");
}

}  // namespace
