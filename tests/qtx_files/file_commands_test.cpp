// qtx params check and qtx firmware check as a script runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"
#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"
#include "run_command.h"

namespace {

namespace fw = kv::firmware::testing;
namespace pf = kv::params::testing;

// The two output streams are kept apart so that a test can compare err as a whole, with nothing
// from standard output mixed in.
struct Result {
    int code = -1;
    std::string out, err;
};

// Runs qtx with stdin from /dev/null, standard error collected apart.
Result qtx(const std::string& args, const kvtest::TempDir& dir) {
    // The name is the same for each run in a folder, so a later run overwrites it. The text is
    // copied into the Result before returning, which lets a test hold two results at once.
    const std::string err = dir.file("stderr.txt");
    // QTX has to be set in the environment to the program to run. The args reach the shell as they
    // are, so a caller must quote a path that holds blanks or other special characters.
    const auto run = kvtest::runCommand("(" + std::string(std::getenv("QTX")) + " " + args +
                                        " </dev/null 2>" + err + ")");
    Result r{run.code, run.out, {}};
    std::ifstream e(err);
    // Stream buffer iterators keep blanks and line ends, which the exact comparisons of err depend
    // on.
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ParamsCheck : public ::testing::Test {
  protected:
    // The counter gives each call its own file, p0.kvp, then p1.kvp, so a loop over cases never
    // checks an earlier case's bytes. A failed write is only an EXPECT, because ASSERT cannot be
    // used in a function that returns a value.
    std::string file(const std::vector<uint8_t>& bytes) {
        const auto path = dir_.file("p" + std::to_string(n_++) + ".kvp");
        EXPECT_TRUE(fw::writeFile(path, bytes));
        return path;
    }
    // Each call builds a fresh spec, so a test may spoil its copy freely. The mask 0x01CF is
    // binary 1 1100 1111: bits 0 to 3 and 6 to 8 are set, which are the groups that ValidFile
    // expects to see listed.
    pf::FileSpec spec() { return pf::fileSpecOf(pf::sampleFirmware(), pf::sampleRecords(0x01CF)); }
    kvtest::TempDir dir_;
    int n_ = 0;
};

TEST_F(ParamsCheck, ValidFile) {
    const auto path = file(pf::buildParameterFile(spec()));
    const Result r = qtx("params check " + path, dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "KVP Version : 3500A.D05.2.3.4\n")) << r.out;
    // The line end belongs to the expected text: a further group after 8 would fail here.
    EXPECT_TRUE(contains(r.out, "groups 0 1 2 3 6 7 8\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "valid\n")) << r.out;

    const Result j = qtx("params check " + path + " --json", dir_);
    EXPECT_EQ(j.code, 0);
    EXPECT_TRUE(contains(j.out, "\"valid\":true")) << j.out;
    EXPECT_TRUE(contains(j.out,
                         "\"version\":{\"product\":3500,\"major\":2,\"minor\":3,"
                         "\"build\":4,\"letter\":1,\"variant\":5,"
                         "\"text\":\"3500A.D05.2.3.4\"}"))
        << j.out;
    EXPECT_TRUE(contains(j.out, "\"groups\":[0,1,2,3,6,7,8]")) << j.out;
}

TEST_F(ParamsCheck, JsonCarriesFileNamesAsUtf8) {
    const auto bytes = pf::buildParameterFile(spec());
    struct Name {
        // A hex escape in a literal runs on until the first character that is no hex digit, so a
        // letter from a to f must not follow one directly.
        std::string onDisk, inJson;
    };
    // Well-formed UTF-8 passes unchanged. Each byte that cannot be decoded becomes one U+FFFD,
    // written EF BF BD, so the two bytes of the cut sequence give two of them, not one. The tab
    // becomes a backslash and a t.
    for (const Name& n : {Name{"r\xC3\xA9sum\xC3\xA9.kvp", "r\xC3\xA9sum\xC3\xA9.kvp"},
                          // A byte that is no UTF-8 at all, and a truncated sequence.
                          Name{"bad\xFF.kvp", "bad\xEF\xBF\xBD.kvp"},
                          Name{"cut\xE2\x82.kvp", "cut\xEF\xBF\xBD\xEF\xBF\xBD.kvp"},
                          Name{"tab\tname.kvp", "tab\\tname.kvp"}}) {
        const auto path = dir_.file(n.onDisk);
        ASSERT_TRUE(fw::writeFile(path, bytes));
        // The single quotes keep the name with the tab together as one shell argument.
        const Result j = qtx("params check '" + path + "' --json", dir_);
        EXPECT_EQ(j.code, 0) << j.err;
        EXPECT_TRUE(contains(j.out, "\"file\":\"" + dir_.file(n.inJson) + "\"")) << j.out;
    }
}

TEST_F(ParamsCheck, NewerFormatIsValidWithTheWarning) {
    auto s = spec();
    s.formatVersion = 2;
    const Result r = qtx("params check " + file(pf::buildParameterFile(s)), dir_);
    EXPECT_EQ(r.code, 0);
    // The warning is on standard output and leaves the exit code at 0, unlike the rejections
    // below. Its spelling is matched byte for byte, so this text and the program's must change
    // together.
    EXPECT_TRUE(contains(r.out, "Application can't support.\nPleaese update your application.\n"))
        << r.out;
}

TEST_F(ParamsCheck, EachRejectionHasItsExitCodeAndText) {
    struct Case {
        std::function<void(pf::FileSpec&)> change;
        int code;
        const char* text;
    };
    // Each case spoils one thing in an otherwise valid file, so the exit code can only come from
    // that change. The indexes 2 and 4 need spec() to give at least five chunks.
    for (const auto& c : {
             Case{[](pf::FileSpec& s) { s.magic = "KVPX"; }, 10, "Incorrect Parameter File."},
             Case{[](pf::FileSpec& s) { s.chunks[2].group = 14; }, 10, "Incorrect Parameter File."},
             Case{[](pf::FileSpec& s) { s.headerChecksumDelta = 1; }, 11,
                  "Parameter File Head Checksum Failed."},
             Case{[](pf::FileSpec& s) { s.chunks.clear(); }, 12,
                  "Not match with Firmware Version."},
             Case{[](pf::FileSpec& s) { s.chunks[4].checksumDelta = 1; }, 13,
                  "Parameter File data Checksum Failed."},
         }) {
        auto s = spec();
        c.change(s);
        const Result r = qtx("params check " + file(pf::buildParameterFile(s)), dir_);
        EXPECT_EQ(r.code, c.code) << c.text;
        // The whole of standard error is compared: a rejection is this one line and nothing more.
        EXPECT_EQ(r.err, std::string("qtx: ") + c.text + "\n");
    }
    // Two bytes are too few even for a four-letter magic, and the verdict is the same as for a
    // wrong one.
    const Result shortFile = qtx("params check " + file({'K', 'V'}), dir_);
    EXPECT_EQ(shortFile.code, 10);
}

TEST_F(ParamsCheck, MissingFileAndUsage) {
    const Result r = qtx("params check " + dir_.file("none.kvp"), dir_);
    EXPECT_EQ(r.code, 14);
    EXPECT_EQ(r.err, "qtx: Load Parameter File Failed.\n");
    // A missing argument is a usage error with code 2, distinct from the 14 of a named file that
    // cannot be loaded.
    EXPECT_EQ(qtx("params check", dir_).code, 2);
}

class FirmwareCheck : public ::testing::Test {
  protected:
    // The caller chooses the name, and using it again replaces the file, as the fault table below
    // does with f.kvc.
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_.file(name);
        EXPECT_TRUE(fw::writeFile(path, bytes));
        return path;
    }
    kvtest::TempDir dir_;
    // GoogleTest makes a new fixture for each test, so a test may change this image without
    // affecting the others.
    fw::ImageSpec master_;
};

TEST_F(FirmwareCheck, ProgrammingFile) {
    const Result r = qtx("firmware check " + file("a.KVF", fw::programmingFile(master_)), dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "programming file\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "image 0  master 3500A.D05.1.2.7")) << r.out;
    // One string spans the end of the image line and the verdict, so nothing may be printed
    // between them.
    EXPECT_TRUE(contains(r.out, "8 bytes\nvalid\n")) << r.out;
}

TEST_F(FirmwareCheck, CombinedFileListsMasterThenSlave) {
    const auto path = file("a.kvc", fw::combinedFile(master_, fw::slaveOf(master_)));
    const Result r = qtx("firmware check " + path + " --json", dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\"kind\":\"combined\",\"valid\":true")) << r.out;
    const auto m = r.out.find("\"name\":\"3500A.D05.1.2.7\"");
    const auto s = r.out.find("\"name\":\"3500AS.D05.1.2.7\"");
    // Both searches must succeed before the order is compared: npos is the largest size_t, so a
    // missing slave would otherwise pass as coming after the master.
    ASSERT_NE(m, std::string::npos) << r.out;
    ASSERT_NE(s, std::string::npos) << r.out;
    EXPECT_LT(m, s);
    // The slave is listed second and still has slot 0, so the slot is not the position in the
    // list.
    EXPECT_TRUE(contains(r.out, "\"slot\":0,\"kind\":\"slave\"")) << r.out;
}

TEST_F(FirmwareCheck, EachFaultHasItsExitCode) {
    struct Case {
        const char* name;
        std::function<void(fw::ImageSpec&, fw::ImageSpec&)> change;
        int code;
    };
    // Some cases spoil the master and some the slave, which shows that both images of a combined
    // file are checked. The "declined" case ends in 23 because standard input is /dev/null and no
    // flag answers the question.
    for (const auto& c : {
             Case{"magic", [](fw::ImageSpec&m, fw::ImageSpec&) { m.magic = "XVFF"; }, 21},
             Case{"header", [](fw::ImageSpec&m, fw::ImageSpec&) { m.headerChecksumDelta = 1; }, 22},
             Case{"declined", [](fw::ImageSpec&m, fw::ImageSpec&) { m.headVersion = 17; }, 23},
             Case{"extended", [](fw::ImageSpec&, fw::ImageSpec&s) { s.extendedChecksumDelta = 1; },
                  24},
             Case{"flags", [](fw::ImageSpec&m, fw::ImageSpec&) { m.flags = 2; }, 25},
             Case{"truncated", [](fw::ImageSpec&, fw::ImageSpec&s) { s.sizeField = 1000; }, 26},
             Case{"pair", [](fw::ImageSpec&, fw::ImageSpec&s) { s.subType = 3; }, 27},
             Case{"data", [](fw::ImageSpec&m, fw::ImageSpec&) { m.dataChecksumDelta = 1; }, 28},
             Case{"no data", [](fw::ImageSpec&, fw::ImageSpec&s) { s.data.clear(); }, 29},
         }) {
        fw::ImageSpec m = master_;
        // The slave is derived from the untouched master_, not from m, and before the change is
        // made, so a fault put into one image is not carried over to the other.
        fw::ImageSpec s = fw::slaveOf(master_);
        c.change(m, s);
        const Result r = qtx("firmware check " + file("f.kvc", fw::combinedFile(m, s)), dir_);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        // A declined question says so itself, in its one line.
        EXPECT_TRUE(contains(r.err, c.code == 23 ? "continue? no" : "qtx: firmware file refused: "))
            << r.err;
    }
    EXPECT_EQ(qtx("firmware check " + dir_.file("none.kvf"), dir_).code, 20);
}

TEST_F(FirmwareCheck, AnImageLargerThanAnyFlashIsRefusedBeforeItIsRead) {
    // A sparse file of about 4 GiB whose header announces all of it as the image.
    fw::ImageSpec big = master_;
    big.sizeField = 0xFFFFFFF0u;
    const auto path = file("big.kvf", fw::programmingFile(big));
    // The LL suffix matters: in 32 bits 0xFFFFFFF0 + 64 would wrap round to 48 and cut the file
    // short. The file has to be longer than the size it announces, so that it does not count as
    // truncated.
    ASSERT_EQ(::truncate(path.c_str(), 0xFFFFFFF0LL + 64), 0);
    const Result r = qtx("firmware check " + path, dir_);
    EXPECT_EQ(r.code, 26) << r.err;
    // Code 26 is also the verdict on a truncated image, so only the text shows that the size limit
    // was the reason.
    EXPECT_EQ(r.err,
              "qtx: firmware file refused: an image is larger than any controller's flash holds "
              "(4 MiB)\n");
}

TEST_F(FirmwareCheck, HeadVersionQuestionIsAnsweredByFlags) {
    master_.headVersion = 17;
    const auto path = file("a.kvf", fw::programmingFile(master_));
    const char* question =
        "qtx: Warning: This AP is only support Head Version under 16. Do you want to continue?";
    const Result yes = qtx("firmware check " + path + " --yes", dir_);
    EXPECT_EQ(yes.code, 0);
    // The flag answers the question but does not hide it.
    EXPECT_TRUE(contains(yes.err, question)) << yes.err;
    EXPECT_EQ(qtx("firmware check " + path + " --no", dir_).code, 23);
    // Without a terminal and without a flag the answer is No: the question's line is all.
    const Result no = qtx("firmware check " + path, dir_);
    EXPECT_EQ(no.code, 23);
    EXPECT_EQ(no.err, std::string(question) + " no (use --yes to continue)\n");
}

TEST_F(FirmwareCheck, FlagMessageIsShown) {
    master_.flags = 2;
    const Result r = qtx("firmware check " + file("a.kvf", fw::programmingFile(master_)), dir_);
    EXPECT_EQ(r.code, 25);
    // The "flags" case above finds the refusal in the same output, so the warning comes in
    // addition to it and only its presence is checked here.
    EXPECT_TRUE(contains(r.err, "qtx: Warning: This AP cannot support KVF header flag.\n"))
        << r.err;
}

}  // namespace
