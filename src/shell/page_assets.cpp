/*
 * Finds embedded page files by request path and reads the start document and the files it names
 * ahead of time on a thread. read_all first lists the paths, then fills them in one by one; take
 * waits on m_changed, first for the list and then for the one file it wants. Once m_listed is set,
 * m_files neither grows nor changes order, so an index into it stays good while m_mutex is
 * released.
 */
#include "shell/page_assets.h"

#include <algorithm>

namespace zantro::shell {

std::optional<assets::Asset> page_asset(std::string_view request_path, AutomationAssets hooks) {
    if (hooks == AutomationAssets::Served) {
        // The hooks' table holds no index.html, so only its own files match.
        if (auto asset = assets::lookup_asset(assets::web_automation_asset_table(), request_path)) return asset;
    }
    return assets::lookup_asset(assets::web_asset_table(), request_path);
}

std::vector<std::string> named_page_files(std::string_view document) {
    std::vector<std::string> paths;
    // Paths from src come before those from href, wherever they stand in the document, and
    // read_all reads them in this order.
    for (std::string_view attribute : {std::string_view("src=\"/"), std::string_view("href=\"/")}) {
        for (std::size_t at = document.find(attribute); at != std::string_view::npos;
             at = document.find(attribute, at + 1)) {
            // For src="/app.js" found at 10, start is 10 + 6 - 1 = 15 and the closing quote is at
            // 22, which gives "/app.js".
            const std::size_t start = at + attribute.size() - 1;  // at the '/'
            const std::size_t end = document.find('"', start);
            // With no quote left there can be no further match either, since the attribute text
            // itself contains one.
            if (end == std::string_view::npos) break;
            std::string path(document.substr(start, end - start));
            // "//host/…" is another origin's address, not one of ours.
            if (path.starts_with("//")) continue;
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
        }
    }
    return paths;
}

// m_thread is the last member declared, so the mutex, the condition variable and the list exist
// before read_all can touch them.
PageReadAhead::PageReadAhead(std::string start_path, AutomationAssets hooks)
    : m_thread([this, start_path = std::move(start_path), hooks]() mutable { read_all(std::move(start_path), hooks); }) {}

PageReadAhead::~PageReadAhead() {
    if (m_thread.joinable()) m_thread.join();
}

void PageReadAhead::read_all(std::string start_path, AutomationAssets hooks) {
    std::optional<assets::Asset> document = page_asset(start_path, hooks);
    std::vector<std::string> named;
    if (document) {
        named = named_page_files(std::string_view(reinterpret_cast<const char*>(document->bytes.data()),
                                                  document->bytes.size()));
    }
    {
        std::lock_guard lock(m_mutex);
        m_files.push_back({.path = std::move(start_path), .read = true, .asset = std::move(document)});
        for (auto& path : named) m_files.push_back({.path = std::move(path)});
        m_listed = true;
    }
    m_changed.notify_all();
    // Entry 0 is the start document, stored above as already read.
    for (std::size_t index = 1;; ++index) {
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            if (index >= m_files.size()) break;
            path = m_files[index].path;
        }
        // Looked up without the lock, so take can hand over a finished file meanwhile.
        std::optional<assets::Asset> asset = page_asset(path, hooks);
        {
            std::lock_guard lock(m_mutex);
            m_files[index].read = true;
            m_files[index].asset = std::move(asset);
        }
        m_changed.notify_all();
    }
}

std::optional<assets::Asset> PageReadAhead::take(std::string_view request_path) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_listed; });
    auto file = std::find_if(m_files.begin(), m_files.end(), [&](const File& f) { return f.path == request_path; });
    if (file == m_files.end()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(file - m_files.begin());
    m_changed.wait(lock, [&] { return m_files[index].read; });
    // The entry stays, read but empty, so a second request gets nullopt at once instead of
    // waiting.
    return std::exchange(m_files[index].asset, std::nullopt);
}

}  // namespace zantro::shell
