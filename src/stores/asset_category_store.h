// Asset categories store: the user's category names and which assets carry
// them, in asset_categories and asset_category_assignments (assignments go with
// their category through a cascading foreign key). Called by the
// asset_category_store_open and _edit bodies on the blocking pool; its own
// texts are "Enter a category name of up to 48 characters.", "That category
// already exists." and "Select an asset first.", everything else is SQLite's
// message unchanged.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::stores {

inline constexpr std::string_view kCategoryNameLength = "Enter a category name of up to 48 characters.";
inline constexpr std::string_view kCategoryExists = "That category already exists.";
inline constexpr std::string_view kSelectAssetFirst = "Select an asset first.";

struct CategoryDocument {
    std::vector<std::string> categories;                               // creation order
    std::map<std::string, std::vector<std::string>> asset_categories;  // by asset id, bytewise
};

struct CategoryEdit {
    enum class Kind { Add, Remove, Assign };
    Kind kind = Kind::Add;
    std::string name;
    std::string item_id;  // Assign
    bool assigned = false;  // Assign
};

Result<CategoryDocument> decode_category_document(const nlohmann::json& value);
Result<CategoryEdit> decode_category_edit(const nlohmann::json& value);
ReplyValue category_document_json(const CategoryDocument& document);

// White space runs folded to one space, ends trimmed.
std::string fold_category_name(std::string_view name);
// True when an existing name equals the candidate under full lower-casing.
bool category_name_taken(const std::vector<std::string>& names, std::string_view candidate);

// Creates the tables, imports `legacy` once (marker
// asset-categories-webview-v1) and answers the whole document.
Result<CategoryDocument> open_asset_categories(const AppHandle& app, const CategoryDocument& legacy);

// Applies one edit and answers the whole document as read inside its
// transaction. Relies on an earlier open having created the tables.
Result<CategoryDocument> edit_asset_categories(const AppHandle& app, const CategoryEdit& edit);

}  // namespace zantro::stores
