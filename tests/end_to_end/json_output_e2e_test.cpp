// Every qtx command's --json output against its description in utility/cli/json_output.json
// (the README's tables show the same): the keys, the kinds of value, nothing more and
// nothing missing, read with the project's own JSON reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kvplatform/json_reader.h"
#include "kvsim_process.h"
#include "run_command.h"
#include "text_files.h"

namespace {

using kv::JsonValue;

// Parsed on the first call and kept for the whole run, so pointers into it, such as those from
// commandType(), stay valid. A parse failure is recorded against whichever test asks first; later
// callers just get the empty value, without a second report.
const JsonValue& schema() {
    static const JsonValue root = [] {
        std::string error;
        auto parsed = kv::parseJson(kvtest::readText(KV_JSON_SCHEMA), error);
        if (!parsed) {
            ADD_FAILURE() << KV_JSON_SCHEMA << ": " << error;
            return JsonValue{};
        }
        return *parsed;
    }();
    return root;
}

// Null when the description has no "commands" or does not list this one; callers check for that
// before they use the type. The key is the full command text, such as "params check".
const JsonValue* commandType(const std::string& command) {
    const JsonValue* commands = schema().find("commands");
    return commands ? commands->find(command) : nullptr;
}

// The problems of value against type, each naming where in the output it is.
void check(const JsonValue& value, const JsonValue& type, const std::string& where,
           std::vector<std::string>& problems) {
    using Kind = JsonValue::Kind;
    // Records a mismatch and also returns the result. The compound branches below stop on false,
    // since items or members of a value of the wrong kind would only add misleading problems; the
    // scalar branches have nothing further to look at and ignore it.
    const auto expect = [&](Kind kind, const char* name) {
        if (value.kind != kind) problems.push_back(where + ": not a " + name);
        return value.kind == kind;
    };
    // A type written as a bare string names a scalar. Otherwise it is an object whose key "enum",
    // "array", "map" or "object" picks the branch, tried in that order.
    if (type.kind == Kind::String) {
        if (type.text == "string")
            expect(Kind::String, "string");
        else if (type.text == "number")
            expect(Kind::Number, "number");
        else if (type.text == "boolean")
            expect(Kind::Bool, "boolean");
        else
            problems.push_back(where + ": the description names no type " + type.text);
        return;
    }
    if (const JsonValue* choices = type.find("enum")) {
        if (!expect(Kind::String, "string")) return;
        for (const auto& c : choices->items)
            if (c.text == value.text) return;
        problems.push_back(where + ": \"" + value.text + "\" is none of its values");
    } else if (const JsonValue* item = type.find("array")) {
        // An empty array passes, since there is no item to hold against the item type. The path
        // grows by the index: the second item under "list" is reported as "list[1]".
        if (!expect(Kind::Array, "array")) return;
        for (size_t i = 0; i < value.items.size(); ++i)
            check(value.items[i], *item, where + "[" + std::to_string(i) + "]", problems);
    } else if (const JsonValue* each = type.find("map")) {
        // The keys of a map are free, so only the values are checked, all against the same type.
        if (!expect(Kind::Object, "object")) return;
        for (const auto& m : value.members) check(m.value, *each, where + "." + m.name, problems);
    } else if (const JsonValue* keys = type.find("object")) {
        // Compared in both directions: the first loop finds keys the description lacks and
        // descends into the known ones, the second finds described keys the output lacks. An
        // optional key may be absent, but when present its value is checked like any other.
        if (!expect(Kind::Object, "object")) return;
        std::set<std::string> optional;
        if (const JsonValue* o = type.find("optional"))
            for (const auto& k : o->items) optional.insert(k.text);
        for (const auto& m : value.members) {
            const JsonValue* t = keys->find(m.name);
            if (!t)
                problems.push_back(where + "." + m.name + ": not in the description");
            else
                check(m.value, *t, where + "." + m.name, problems);
        }
        for (const auto& k : keys->members)
            if (!value.find(k.name) && !optional.count(k.name))
                problems.push_back(where + "." + k.name + ": missing");
    } else {
        // A mistake in the description itself is reported as a problem too, so a misspelt type
        // cannot make a value pass unchecked.
        problems.push_back(where + ": the description's type is not understood");
    }
}

// One run of a command. The name becomes the last part of the test's name, so it has to be unique
// and made of letters and digits. The command serves twice: as the key into the description and as
// the start of the command line.
struct OutputCase {
    const char* name;
    const char* command;  // as the description names it
    const char* args;     // after it; $D stands for the test's folder
};

// Folder, simulator and environment are static, built once per suite and shared by its cases, so
// whatever one case changes in the folder or the controller is there for the next. A case that
// writes a store therefore names a file of its own.
class JsonOutput : public testing::TestWithParam<OutputCase> {
  protected:
    // GoogleTest calls this for each suite that inherits it, so JsonOutputValues gets a new folder
    // and simulator after this suite's have been torn down. The order inside matters: the folder
    // holds the socket, and the qtx calls need both the running simulator and env_.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<kvtest::TempDir>();
        sim_ = std::make_unique<kvtest::KvsimProcess>();
        // A controller with an environment reference to build and one slave.
        ASSERT_TRUE(sim_->startSocket("hid", dir_->file("hid.sock"),
                                      {"--set", "features=0x82 0 0 0 0x11 0 0 0", "--set",
                                       "matrix.spread=20", "--set", "matrix.noise=3"}));
        env_ = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir_->file("hid.sock");
        // KVSIM has to be set in the environment, as its value goes straight into a std::string.
        // The file written here is the input of the FirmwareCheck case.
        ASSERT_EQ(kvtest::runCommand(std::string(std::getenv("KVSIM")) + " --write-firmware " +
                                     dir_->file("new.kvf"))
                      .code,
                  0);
        // Exported from the same simulated controller the cases talk to, which is what lets
        // JsonOutputValues expect equal version numbers in the file and in the controller.
        ASSERT_EQ(kvtest::runQtx(env_, "params export " + dir_->file("panel.kvp")).code, 0);
        kvtest::writeText(dir_->file("station.ini"),
                          "\n\n\n\n" + dir_->file("results") + "\nB7\n8\n5\n");
        // A journal of one failed unit with both tests, and a store that holds it.
        kvtest::writeText(
            dir_->file("journal.jsonl"),
            R"({"schema":2,"runId":"00112233445566778899aabbccddeeff","unitId":"U1",)"
            R"("time":"2027-01-03T08:00:00+0000","endTime":"2027-01-03T08:00:05+0000",)"
            R"("host":"st1","programVersion":"1.2.0","model":"KV3500","interface":"hid",)"
            R"("location":"port 4","batch":"B7","versionsBefore":["KV3500.1.2.345"],)"
            R"("versionsAfter":["KV3500.1.2.345"],"steps":[{"step":"open/short",)"
            R"("verdict":"fail","lines":["Open / Short Test Failed."],"durationMs":900}],)"
            R"("openShort":{"rows":10,"columns":16,"failedChecks":["Driver check"],)"
            R"("nodes":[[2,3]],"failedRows":[],"failedColumns":[3]},)"
            R"("noise":{"level":2,"threshold":100,"noisyShare":0.1,"normalShare":0.2,)"
            R"("bestShare":0.7,"average":3.5,"largest":9,"smallest":1},)"
            R"("resultFile":"","files":[],"result":"fail"})"
            "\n");
        // Fills the store that ResultsSummary reads. The import and sync cases take the same
        // journal but write to other stores, so they do not meet the run already imported here.
        ASSERT_EQ(kvtest::runQtx("", "results import " + dir_->file("journal.jsonl") + " --store " +
                                         dir_->file("store.sqlite"))
                      .code,
                  0);
    }
    static void TearDownTestSuite() {
        // The simulator goes before the folder, because its socket lies in there.
        sim_.reset();
        dir_.reset();
    }

    // Standard output only: the notes on standard error are for people.
    static std::string stdoutOf(const std::string& args) {
        // Inside the braces the redirection belongs to this command alone, whatever the shell line
        // has after them. The exit status is dropped, so a command that refuses its input is still
        // judged by what it prints.
        return kvtest::runCommand("{ env " + env_ + " " + std::getenv("QTX") + " " + args +
                                  " 2>/dev/null; }")
            .out;
    }

    static std::unique_ptr<kvtest::TempDir> dir_;
    static std::unique_ptr<kvtest::KvsimProcess> sim_;
    static std::string env_;
};

std::unique_ptr<kvtest::TempDir> JsonOutput::dir_;
std::unique_ptr<kvtest::KvsimProcess> JsonOutput::sim_;
std::string JsonOutput::env_;

TEST_P(JsonOutput, MatchesItsDescription) {
    const JsonValue* type = commandType(GetParam().command);
    ASSERT_NE(type, nullptr) << GetParam().command << " is not described";
    std::string args = GetParam().args;
    // Each pass replaces the first $D left, so "$D/journal.jsonl --store $D/imported.sqlite" takes
    // two. It ends because the folder's path does not itself contain $D.
    for (size_t at = args.find("$D"); at != std::string::npos; at = args.find("$D"))
        args.replace(at, 2, dir_->path());
    const std::string out = stdoutOf(std::string(GetParam().command) + " " + args + " --json");
    // One JSON text on one line, even when there is nothing to report.
    ASSERT_FALSE(out.empty()) << "nothing printed";
    // The first newline must also be the last character, which rules out both a second line and a
    // missing line end. The check for empty output has to come first: with size 0, size() - 1
    // wraps round to npos, which is also what find() returns, and the two would compare equal.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    std::string error;
    const auto value = kv::parseJson(out, error);
    ASSERT_TRUE(value) << error << " in " << out;
    std::vector<std::string> problems;
    check(*value, *type, GetParam().command, problems);
    // One failure per problem, so a single run shows every deviation of the command.
    for (const auto& p : problems) ADD_FAILURE() << p << "\n in " << out;
}

// The Refused cases hand over /etc/passwd, a readable file that is neither firmware nor
// parameters, to hold the refusal's output to the same description. The lambda names the tests, as
// in Commands/JsonOutput.MatchesItsDescription/ParamsShow.
INSTANTIATE_TEST_SUITE_P(
    Commands, JsonOutput,
    testing::Values(OutputCase{"List", "list", ""}, OutputCase{"Info", "info", ""},
                    OutputCase{"EnvrefStatus", "envref status", ""},
                    OutputCase{"EnvrefBuild", "envref build", "--yes"},
                    OutputCase{"FirmwareCheck", "firmware check", "$D/new.kvf"},
                    OutputCase{"FirmwareCheckRefused", "firmware check", "/etc/passwd --no"},
                    OutputCase{"OpenShort", "test open-short", "--folder $D/tests"},
                    OutputCase{"Noise", "test noise", "--folder $D/tests"},
                    OutputCase{"ParamsShow", "params show", ""},
                    OutputCase{"ParamsList", "params list", ""},
                    OutputCase{"ParamsCheck", "params check", "$D/panel.kvp"},
                    OutputCase{"ParamsCheckRefused", "params check", "/etc/passwd"},
                    OutputCase{"ParamsDiff", "params diff", "$D/panel.kvp"},
                    OutputCase{"ParamsSet", "params set", "finger.max_contacts=9 --dry-run"},
                    OutputCase{"ProcessRun", "process run", "$D/station.ini"},
                    OutputCase{"ResultsImport", "results import",
                               "$D/journal.jsonl --store $D/imported.sqlite"},
                    OutputCase{"ResultsSync", "results sync",
                               "$D/journal.jsonl --store $D/synced.sqlite"},
                    OutputCase{"ResultsSummary", "results summary", "--store $D/store.sqlite"}),
    [](const testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

// Nothing to report is still an object: a controller without an environment reference.
TEST(JsonOutputEmpty, EnvrefStatusWithoutAReferencePrintsItsObject) {
    // Has its own simulator, started without the features setting the shared one gets. Declared
    // after the folder, it is destroyed before it.
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock")));
    const auto r =
        kvtest::runCommand("{ env KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock") +
                           " " + std::getenv("QTX") + " envref status --json 2>/dev/null; }");
    // Having no reference shows in the exit status as well as in the output, which is why the
    // command is run directly here: stdoutOf() would lose the status.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "{\"present\":false}\n");
}

// A parameter file's firmware version as numbers: those qtx info gives for the controller
// it was exported from, beside the text the plain output prints.
class JsonOutputValues : public JsonOutput {};

// Uses the shared folder and simulator but is not parameterised, so GetParam() must not be called
// here.
TEST_F(JsonOutputValues, ParamsCheckGivesTheFileVersionAsTheControllersNumbers) {
    const std::string file = dir_->file("panel.kvp");
    std::string error;
    const auto info = kv::parseJson(stdoutOf("info --json"), error);
    ASSERT_TRUE(info) << error;
    const auto checked = kv::parseJson(stdoutOf("params check " + file + " --json"), error);
    ASSERT_TRUE(checked) << error;
    const JsonValue* firmware = info->find("firmware");
    const JsonValue* version = checked->find("version");
    ASSERT_TRUE(firmware && version);
    for (const char* key : {"product", "major", "minor", "build", "letter", "variant"}) {
        const JsonValue* number = version->find(key);
        ASSERT_NE(number, nullptr) << key;
        EXPECT_EQ(number->kind, JsonValue::Kind::Number) << key;
        // Compares the digits as written, not numeric values: 5 and 5.0 would count as different.
        EXPECT_EQ(number->text, firmware->find(key)->text) << key;
    }
    const std::string plain = stdoutOf("params check " + file);
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "KVP Version : " + version->string("text"));
    // Ties the numbers to the text: for build 345 the text has to contain ".345".
    EXPECT_NE(version->string("text").find("." + version->find("build")->text), std::string::npos);
}

// How the README's tables write a described type.
std::string readmeType(const JsonValue& type) {
    // The result must match the README character for character. An enum of a and b gives "`a` /
    // `b`", an array of strings "list of string", and an array of objects just "list of objects",
    // without its keys.
    if (type.kind == JsonValue::Kind::String) return type.text;
    if (const JsonValue* choices = type.find("enum")) {
        std::string out;
        for (const auto& c : choices->items) out += (out.empty() ? "`" : " / `") + c.text + "`";
        return out;
    }
    if (const JsonValue* item = type.find("array"))
        return item->find("object") ? "list of objects" : "list of " + readmeType(*item);
    if (const JsonValue* each = type.find("map"))
        return "object: any key \u2192 " + (each->find("object") ? "object" : readmeType(*each));
    return "object";
}

// The commands the help names with --json are the ones described, and the README shows
// each with every key of its object, of the type described.
TEST(JsonOutputDescription, CoversEveryJsonCommandAndTheReadme) {
    const auto help = kvtest::runQtx("", "--help");
    std::set<std::string> withJson;
    bool inside = false;
    for (const auto& line : kvtest::textLines(help.out)) {
        // Only the block under "Commands:" counts. The next line that is not indented ends it;
        // blank lines do not.
        if (line == "Commands:")
            inside = true;
        else if (!line.empty() && line[0] != ' ')
            inside = false;
        // A command's line has two spaces, then its name in a field 16 wide. A space in column 2
        // marks a continuation line, so --json has to stand on the line with the name. The length
        // is tested first, which keeps line[2] and the substr() below within the line.
        if (!inside || line.size() < 19 || line[2] == ' ' ||
            line.find("--json") == std::string::npos)
            continue;
        std::string name = line.substr(2, 16);
        name.erase(name.find_last_not_of(' ') + 1);
        withJson.insert(name);
    }
    const JsonValue* commands = schema().find("commands");
    ASSERT_NE(commands, nullptr);
    std::set<std::string> described;
    for (const auto& c : commands->members) described.insert(c.name);
    // Equal sets, so it fails both for a --json command without a description and for a
    // description the help does not mention.
    EXPECT_EQ(withJson, described);

    const std::string readme = kvtest::readText(KV_README);
    for (const auto& c : commands->members) {
        const std::string heading = "#### `qtx " + c.name + " --json`";
        const size_t at = readme.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        // Runs from this heading to the next one of four or more #. For the last section find()
        // returns npos, and substr() cuts the oversized length at the end of the text.
        const std::string section = readme.substr(at, readme.find("\n####", at + 1) - at);
        const JsonValue* items = c.value.find("array");
        // A command that prints a list is documented by the keys of its items. One that has no
        // fixed keys, such as a map, needs only its heading.
        const JsonValue* object = (items ? *items : c.value).find("object");
        if (!object) continue;
        std::set<std::string> optional;
        if (const JsonValue* o = (items ? *items : c.value).find("optional"))
            for (const auto& name : o->items) optional.insert(name.text);
        for (const auto& k : object->members) {
            // An optional number named build, for example, needs the row start "| `build` | number
            // (optional) |". Text in later columns is free.
            const std::string row = "| `" + k.name + "` | " + readmeType(k.value) +
                                    (optional.count(k.name) ? " (optional)" : "") + " |";
            EXPECT_NE(section.find(row), std::string::npos)
                << c.name << ": no row " << row << " in the README's table";
        }
    }
}

}  // namespace
