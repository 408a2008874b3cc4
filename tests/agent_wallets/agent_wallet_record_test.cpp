// The wallet.json text form: fixed key order, null for absent values, UTF-8
// kept, balance members sorted; and the strict reader's table of accepted and
// refused texts.
#include "agent_wallets/agent_wallet_record.h"

#include <gtest/gtest.h>

namespace zantro::agent_wallets {
namespace {

constexpr const char* kId = "0b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b";

// Fills all eleven fields with values that strain the writer: quotes and an emoji in the name, a
// line break in the notice, a negative number and unsorted members in the balance, and
// 18446744073709551615 (2^64 - 1), the largest time a 64-bit unsigned field can hold.
AgentWallet full_wallet() {
    return AgentWallet{
        .id = kId,
        .name = "Ærø \"vault\" 😀",
        .provider = "xverse",
        .network = "bitcoin-mainnet",
        .created_at = 1'700'000'000,
        .status = "ready",
        .payment_address = "bc1qabc",
        .ordinals_address = "bc1pdef",
        .balance = nlohmann::json::parse(
            R"({"taproot":{"unconfirmed":-1,"confirmed":2},"native":{"confirmed":3,"unconfirmed":0}})"),
        .balance_updated_at = 18'446'744'073'709'551'615u,
        .notice = "line\nbreak",
    };
}

TEST(AgentWalletRecord, SerializesElevenKeysInOrderCompactly) {
    // In the raw strings a backslash stays a backslash, so `\"` and `\n` here are the JSON escapes
    // expected in the output, not a quote and a line break.
    EXPECT_EQ(
        serialize_agent_wallet(full_wallet()),
        std::string(R"({"id":")") + kId +
            R"(","name":"Ærø \"vault\" 😀","provider":"xverse","network":"bitcoin-mainnet","createdAt":1700000000,)"
            R"("status":"ready","paymentAddress":"bc1qabc","ordinalsAddress":"bc1pdef",)"
            R"("balance":{"native":{"confirmed":3,"unconfirmed":0},"taproot":{"confirmed":2,"unconfirmed":-1}},)"
            R"("balanceUpdatedAt":18446744073709551615,"notice":"line\nbreak"})");

    // Absent values must keep their keys. Searching for the four null members as one run checks
    // their order as well as their presence.
    AgentWallet bare = full_wallet();
    bare.payment_address.reset();
    bare.ordinals_address.reset();
    bare.balance.reset();
    bare.balance_updated_at.reset();
    const std::string text = serialize_agent_wallet(bare);
    EXPECT_NE(text.find(R"("paymentAddress":null,"ordinalsAddress":null,"balance":null,"balanceUpdatedAt":null,)"),
              std::string::npos);
}

TEST(AgentWalletRecord, RoundTripsWithAbsentValues) {
    // The second wallet sets three fields and leaves the rest at their defaults, so empty texts
    // and absent values must survive the trip as well as full ones.
    for (AgentWallet wallet :
         {full_wallet(), AgentWallet{.id = kId, .provider = "phantom", .network = "solana-mainnet"}}) {
        auto read = parse_agent_wallet(serialize_agent_wallet(wallet));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, wallet);
    }
}

TEST(AgentWalletRecord, ReaderAcceptsAndRefusesAsTheFormatSays) {
    // Holds every required key except createdAt, which each case appends. The status "odd" and the
    // pair xverse with solana-mainnet still pass, since the reader judges form only; the wallet
    // list is what refuses a mismatched pair.
    const std::string base =
        R"("id":"x","name":"n","provider":"xverse","network":"solana-mainnet","status":"odd","notice":"")";
    // 18446744073709551616 is 2^64, one past the range, and 1e3 is refused although its value is
    // whole. A repeated id, a null name and a missing notice fail too. The array form takes the
    // eleven values by position in key order, so ten elements are refused.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"{" + base + R"(,"createdAt":0})", true},
        {"{" + base + R"(,"createdAt":5,"unknown":{"deep":[1,2]}})", true},
        {"{" + base + R"(,"createdAt":5,"paymentAddress":null,"balance":null,"balanceUpdatedAt":null})", true},
        {"  {" + base + R"(,"createdAt":5}  )" + "\n", true},
        {"{" + base + R"(,"createdAt":1.5})", false},
        {"{" + base + R"(,"createdAt":1e3})", false},
        {"{" + base + R"(,"createdAt":-1})", false},
        {"{" + base + R"(,"createdAt":"5"})", false},
        {"{" + base + R"(,"createdAt":18446744073709551616})", false},
        {"{" + base + R"(,"createdAt":5,"id":"y"})", false},
        {"{" + base + R"(,"createdAt":5,"name":null})", false},
        {"{" + base + R"(,"createdAt":5,"balanceUpdatedAt":-2})", false},
        {R"({"id":"x","name":"n","provider":"xverse","network":"n","status":"s","createdAt":1})", false},
        {"{" + base + R"(,"createdAt":5} x)", false},
        {R"(["x","n","xverse","bitcoin-mainnet",7,"ready",null,null,{"b":1},null,"hi"])", true},
        {R"(["x","n","xverse","bitcoin-mainnet",7,"ready",null,null,{"b":1},null])", false},
        {"[]", false},
        {"\"text\"", false},
    };
    // The text is printed on failure because the cases have no other label.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_agent_wallet(c.text).ok(), c.accepted) << c.text;
    }
}

TEST(AgentWalletRecord, UnknownKeysAreDroppedAndBalanceMembersSortedOnTheNextWrite) {
    // The keys arrive in a different order from the written one, with `b` before `a` in the
    // balance, so the fixed order of the output can't be an echo of the input.
    auto read = parse_agent_wallet(
        R"({"notice":"","extra":1,"status":"ready","createdAt":3,"network":"bitcoin-mainnet",)"
        R"("provider":"xverse","name":"n","id":"i","balance":{"b":1,"a":2}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(
        serialize_agent_wallet(*read),
        R"({"id":"i","name":"n","provider":"xverse","network":"bitcoin-mainnet","createdAt":3,"status":"ready",)"
        R"("paymentAddress":null,"ordinalsAddress":null,"balance":{"a":2,"b":1},"balanceUpdatedAt":null,"notice":""})");
}

}  // namespace
}  // namespace zantro::agent_wallets
