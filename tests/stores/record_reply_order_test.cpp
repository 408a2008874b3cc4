// The record stores answer their records with the members in the order the
// records are written, whatever order the page sent them in; objects keyed by
// id come out sorted by key, and free values (a market API's response) keep
// sorted keys.
#include "record_stores_fixture.h"

#include <gtest/gtest.h>

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

class RecordReplyOrder : public testing::RecordStoresFixture {};

TEST_F(RecordReplyOrder, OpensAnswerRecordsInTheirWrittenOrder) {
    struct Case {
        const char* command;
        const char* legacy;
        const char* reply;
    };
    const Case cases[] = {
        {"asset_personal_store_open",
         R"({"b": {"royaltyPercent": "5", "currency": "BTC", "plannedPrice": "1"},
             "a": {"royaltyPercent": "", "currency": "ETH", "plannedPrice": "2"}})",
         R"({"a":{"plannedPrice":"2","currency":"ETH","royaltyPercent":""},)"
         R"("b":{"plannedPrice":"1","currency":"BTC","royaltyPercent":"5"}})"},
        {"asset_transaction_store_open",
         R"([{"currency": "BTC", "amount": "0.75", "badge": "sold", "assetIds": ["x"], "chain": "bitcoin", "id": "t1"}])",
         R"([{"id":"t1","chain":"bitcoin","assetIds":["x"],"badge":"sold","amount":"0.75","currency":"BTC"}])"},
        {"asset_status_store_open",
         R"({"x": {"actions": [{"reviewed": false, "source": "chain", "at": 1, "type": "mint"}], "state": "draft"}})",
         R"({"x":{"state":"draft","actions":[{"type":"mint","at":1.0,"source":"chain","reviewed":false}]}})"},
        {"asset_category_store_open", R"({"assetCategories": {"x": ["Art"]}, "categories": ["Art"]})",
         R"({"categories":["Art"],"assetCategories":{"x":["Art"]}})"},
        {"market_store_open",
         R"({"links": {}, "results": {"collection:apes": {"result": {"z": 1, "a": 2}, "fetchedAt": 5, "provider": "opensea"}}})",
         R"({"results":{"collection:apes":{"provider":"opensea","fetchedAt":5,"result":{"a":2,"z":1}}},"links":{}})"},
    };
    for (const Case& c : cases) {
        auto opened = call(c.command, {Arg{"legacy", json::parse(c.legacy)}});
        ASSERT_TRUE(opened) << c.command << ": " << opened.error();
        EXPECT_EQ(m_text, c.reply) << c.command;
    }
}

}  // namespace
}  // namespace zantro::stores
