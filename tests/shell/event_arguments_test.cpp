// The emit function's arguments laid out by hand in GVariant's serialised
// form: byte for byte what GLib writes for the same dictionary built from
// parts, at sizes where the framing offsets change width.
#include "shell/event_arguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

GVariant* built_by_glib(const std::string& event, const std::string& text, bool more) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(text.c_str()));
    g_variant_builder_add(&builder, "{sv}", "more", g_variant_new_int32(more ? 1 : 0));
    return g_variant_ref_sink(g_variant_builder_end(&builder));
}

TEST(ZantroEmitArguments, MatchGLibsOwnSerialisationAtEveryOffsetWidth) {
    // Whole sizes around 255 and 65535 bytes move the entries' and the
    // array's offsets from one byte to two and from two to four.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{200}, std::size_t{230},
                                     std::size_t{240}, std::size_t{250}, std::size_t{300}, std::size_t{65400},
                                     std::size_t{65500}, std::size_t{65530}, std::size_t{70000},
                                     std::size_t{1} << 20}) {
        for (const bool more : {false, true}) {
            for (const std::string event : {"e", "vorlix-wallet-import"}) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", more " << more << ", event " << event);
                std::string text(length, 'a');
                for (std::size_t i = 0; i < length; i += 7) text[i] = static_cast<char>('a' + i % 26);
                GVariant* ours = g_variant_ref_sink(zantro::shell::emit_arguments(event, text, more));
                GVariant* theirs = built_by_glib(event, text, more);
                ASSERT_TRUE(g_variant_is_of_type(ours, G_VARIANT_TYPE_VARDICT));
                ASSERT_TRUE(g_variant_is_normal_form(ours));
                ASSERT_EQ(g_variant_get_size(ours), g_variant_get_size(theirs));
                EXPECT_EQ(0, std::memcmp(g_variant_get_data(ours), g_variant_get_data(theirs), g_variant_get_size(ours)));
                // Read back the way WebKit reads it.
                const char* found_text = nullptr;
                gint32 found_more = -1;
                ASSERT_TRUE(g_variant_lookup(ours, "text", "&s", &found_text));
                ASSERT_TRUE(g_variant_lookup(ours, "more", "i", &found_more));
                EXPECT_EQ(text, found_text);
                EXPECT_EQ(more ? 1 : 0, found_more);
                g_variant_unref(ours);
                g_variant_unref(theirs);
            }
        }
    }
}

}  // namespace
