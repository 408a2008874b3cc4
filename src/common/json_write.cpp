#include "common/json_write.h"

namespace zantro::json_write {
namespace {

// A string needs no escaping when every byte is printable ASCII other than
// the quote and the backslash; such a string is written as it stands.
bool is_plain(const std::string& text) {
    unsigned char bad = 0;
    for (unsigned char c : text) {
        bad |= static_cast<unsigned char>((c < 0x20) | (c >= 0x7f) | (c == '"') | (c == '\\'));
    }
    return bad == 0;
}

void append_dump(std::string& out, const nlohmann::json& value) {
    nlohmann::detail::serializer<nlohmann::json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                        nlohmann::json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
}

}  // namespace

void append(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (!is_plain(text)) return append_dump(out, value);
        out.reserve(out.size() + text.size() + 2);
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            append(out, nlohmann::json(key));
            out.push_back(':');
            append(out, member);
        }
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            append(out, element);
        }
        out.push_back(']');
        return;
    }
    default:
        return append_dump(out, value);
    }
}

}  // namespace zantro::json_write
