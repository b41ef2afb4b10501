// The vector reader parses what the shared single-step vectors use.
#include <gtest/gtest.h>

#include "../tools/headless/json.h"

// Feeds json_parse one document in the vector files' shape and looks values up by key and index,
// then a list of inputs it has to refuse. Present keys are used without a null check, while an
// absent one must give a null pointer.
TEST(Json, ParsesVectorShapedDocuments) {
    JsonValue v;
    std::string err;
    ASSERT_TRUE(json_parse(
        R"([{"name":"08 e 1","initial":{"pc":10365,"ram":[[15345789,8]]},"cycles":[[1,null,"dp-remx-"]],"ok":true}])",
        &v, &err)) << err;
    ASSERT_EQ(v.kind, JsonValue::Array);
    const JsonValue& c = v.items.at(0);
    EXPECT_EQ(c.get("name")->text, "08 e 1");
    EXPECT_EQ(c.get("initial")->get("pc")->as_int(), 10365);
    EXPECT_EQ(c.get("initial")->get("ram")->items[0].items[0].as_int(), 15345789);
    EXPECT_EQ(c.get("cycles")->items[0].items[1].kind, JsonValue::Null);
    EXPECT_TRUE(c.get("ok")->boolean);
    EXPECT_EQ(c.get("missing"), nullptr);
}

// A refusal must also leave a message in err. The last number is 2^63, one more than a signed
// 64-bit integer holds.
TEST(Json, RejectsBrokenInput) {
    // Numbers an integer reading cannot hold are refused too.
    const char* bad[] = {"", "[1,", "{\"a\" 1}", "[1] x", "\"open", "[tru]", "{\"a\":}",
                         "[1e30]", "{\"pc\":-1e30}", "[1e999]", "[9223372036854775808]"};
    for (const char* text : bad) {
        JsonValue v;
        std::string err;
        EXPECT_FALSE(json_parse(text, &v, &err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
}
