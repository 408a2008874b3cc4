// Plug-in and test-command arguments: a wrong type is an argument error in
// the dispatcher's words, never an exception on the IPC thread.
#include "shell/plugin_args.h"

#include <gtest/gtest.h>

namespace {

using namespace zantro::shell;
using nlohmann::json;

// These tests hand small JSON texts to the decoders and compare the complete error sentence, so a
// change of wording fails as surely as a change of rule. Each decoder returns a result holding
// either the decoded struct or value, or the error text; a test therefore checks which one it has
// before reading the value. The command name passed in, such as `open` or `emit`, reappears in the
// message. Accepted inputs are decoded too, to show which fields are filled and which keep their
// defaults.
TEST(ZantroPluginArgs, DialogOptionsOfTheWrongTypeAreArgumentErrors) {
    struct Case {
        const char* args;
        const char* error;  // empty: accepted
    };
    // Errors inside a filter still name only `options`, the outermost argument. The accepted rows
    // show the lenient side: a null member counts as absent, unknown keys are ignored, and options
    // may be null or missing, as may the arguments as a whole. An array, number or string in place
    // of the argument map is refused.
    for (const Case& c : {
             Case{R"({"options":{"directory":"yes"}})",
                  "invalid args `options` for command `open`: invalid type: string \"yes\", expected a boolean"},
             Case{R"({"options":{"directory":1}})",
                  "invalid args `options` for command `open`: invalid type: integer `1`, expected a boolean"},
             Case{R"({"options":{"multiple":[]}})",
                  "invalid args `options` for command `open`: invalid type: sequence, expected a boolean"},
             Case{R"({"options":{"title":5}})",
                  "invalid args `options` for command `open`: invalid type: integer `5`, expected a string"},
             Case{R"({"options":{"filters":{}}})",
                  "invalid args `options` for command `open`: invalid type: map, expected a sequence"},
             Case{R"({"options":{"filters":[{"name":"x","extensions":"qelt"}]}})",
                  "invalid args `options` for command `open`: invalid type: string \"qelt\", expected a sequence"},
             Case{R"({"options":{"filters":[{"extensions":[]}]}})",
                  "invalid args `options` for command `open`: missing field `name`"},
             Case{R"({"options":{"kind":"fatal"}})",
                  "invalid args `options` for command `open`: unknown variant `fatal`, expected one of `info`, "
                  "`warning`, `error`"},
             Case{R"({"options":"x"})",
                  "invalid args `options` for command `open`: invalid type: string \"x\", expected struct "
                  "DialogOptions"},
             Case{R"({"options":{"directory":true,"multiple":null,"unknownToUs":1}})", ""},
             Case{R"({"options":null})", ""},
             Case{R"({})", ""},
             Case{R"(null)", ""},
             Case{R"([])", "invalid args for command `open`: invalid type: sequence, expected a map"},
             Case{R"(42)", "invalid args for command `open`: invalid type: integer `42`, expected a map"},
             Case{R"("x")", "invalid args for command `open`: invalid type: string \"x\", expected a map"},
         }) {
        // json::parse throws on malformed text, so each row must be valid JSON; only the types
        // inside it are wrong.
        auto decoded = decode_dialog_options(json::parse(c.args), "open");
        if (*c.error == '\0') {
            EXPECT_TRUE(decoded) << c.args << ": " << decoded.error();
        } else {
            // ASSERT leaves the test here, so error() is not read from a result that holds a
            // value.
            ASSERT_FALSE(decoded) << c.args;
            EXPECT_EQ(decoded.error(), c.error) << c.args;
        }
    }
    // The table only shows that good options are accepted; this checks that their values arrive.
    auto options = decode_dialog_options(
        json::parse(R"({"options":{"directory":true,"filters":[{"name":"P","extensions":["qelt"]}]}})"), "open");
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->directory);
    // The input has no `multiple`, so this is the default.
    EXPECT_FALSE(options->multiple);
    // at(0) throws if the filter was lost, where [0] on an empty vector would be undefined.
    EXPECT_EQ(options->filters.at(0).extensions, std::vector<std::string>{"qelt"});
}

TEST(ZantroPluginArgs, EventAndFileArgumentsAreStrict) {
    EXPECT_EQ(decode_event_args(json::parse(R"({"event":5})"), "emit").error(),
              "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string");
    // 1.5 is a JSON number but not a whole one, and the handler must fit a signed 64-bit integer.
    EXPECT_EQ(decode_event_args(json::parse(R"({"event":"e","handler":1.5})"), "listen").error(),
              "invalid args `handler` for command `listen`: invalid type: floating point `1.5`, expected i64");
    // A missing required key has its own wording, different from that for a wrong type.
    EXPECT_EQ(decode_event_args(json::parse(R"({"event":"e"})"), "unlisten").error(),
              "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId");
    // Null is not treated as absent here, unlike in the dialog options: it is a wrong type for
    // `event`.
    EXPECT_EQ(decode_event_args(json::parse(R"({"event":null,"handler":1})"), "listen").error(),
              "invalid args `event` for command `listen`: invalid type: null, expected a string");
    auto listen = decode_event_args(json::parse(R"({"event":"e","handler":7})"), "listen");
    ASSERT_TRUE(listen);
    // The `handler` argument of listen ends up in the field id.
    EXPECT_EQ(listen->id, 7);

    EXPECT_EQ(decode_fs_args(json::parse("[]"), "read_file").error(),
              "invalid args for command `read_file`: invalid type: sequence, expected a map");
    EXPECT_EQ(decode_event_args(json::parse("7"), "emit").error(),
              "invalid args for command `emit`: invalid type: integer `7`, expected a map");
    EXPECT_EQ(decode_fs_args(json::parse(R"({"path":"/p","data":[1]})"), "write_file").error(),
              "invalid args `data` for command `write_file`: invalid type: sequence, expected a string");
    // The contents are taken out of the arguments whole; a bad path is still
    // the first failure, and missing contents fail as before.
    auto written = decode_fs_args(json::parse(R"({"path":"/p","data":"AA=="})"), "write_file");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->path, "/p");
    // The text comes through as sent: "AA==" is still base64 here, not the single zero byte it
    // encodes.
    EXPECT_EQ(written->data, "AA==");
    EXPECT_EQ(decode_fs_args(json::parse(R"({"path":7,"data":"AA=="})"), "write_file").error(),
              "invalid args `path` for command `write_file`: invalid type: integer `7`, expected a string");
    EXPECT_EQ(decode_fs_args(json::parse(R"({"path":"/p"})"), "write_file").error(),
              "invalid args `data` for command `write_file`: command write_file missing required key data");
    // The same decoder serves both file commands, and the command name decides whether `data`
    // counts: read_file neither needs it nor passes it on, so the "x" sent here is dropped.
    auto read = decode_fs_args(json::parse(R"({"path":"/q","data":"x"})"), "read_file");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, "");
}

TEST(ZantroPluginArgs, TestCommandsDecodeTheirArguments) {
    EXPECT_EQ(decode_echo_size(json::parse(R"({"size":"x"})")).error(),
              "invalid args `size` for command `echo`: invalid type: string \"x\", expected u64");
    // A negative whole number is an invalid value, while the string above is an invalid type.
    EXPECT_EQ(decode_echo_size(json::parse(R"({"size":-1})")).error(),
              "invalid args `size` for command `echo`: invalid value: integer `-1`, expected u64");
    // 18446744073709551615 is 2^64 - 1, the largest u64. It passes the type check and is stopped
    // by the limit of 64 MiB, which is 67108864 bytes.
    EXPECT_EQ(decode_echo_size(json::parse(R"({"size":18446744073709551615})")).error(),
              "invalid args `size` for command `echo`: invalid value: integer `18446744073709551615`, expected at "
              "most 64 MiB");
    EXPECT_EQ(decode_echo_size(json::parse("[]")).error(),
              "invalid args for command `echo`: invalid type: sequence, expected a map");
    // Null arguments count as an empty map, and a missing size decodes as 0.
    EXPECT_EQ(*decode_echo_size(json::parse("null")), 0u);
    EXPECT_EQ(*decode_echo_size(json::parse(R"({"size":16})")), 16u);

    EXPECT_EQ(decode_test_emit(json::parse(R"({"event":5})")).error(),
              "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string");
    auto emit = decode_test_emit(json::parse(R"({"event":"e","payload":{"n":1}})"));
    ASSERT_TRUE(emit);
    // The payload may be any JSON here and is kept as a value: the object {"n":1} comes back as an
    // object, not as text.
    EXPECT_EQ(emit->payload, json({{"n", 1}}));
}

}  // namespace
