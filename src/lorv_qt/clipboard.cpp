/*
 * Folds a clipboard item into one QMimeData and reads such data back into an item. QMimeData holds
 * one value for each format, so writing keeps the first text and gathers the paths of all entries
 * into one URL list. Reading yields at most one entry each of text, paths and image, so a round
 * trip need not return the same list of entries.
 */
#include "lorv_qt/clipboard.hpp"

#include "lorv_qt/convert.hpp"

#include <QMimeData>
#include <QStringList>

namespace lorv::qt {

namespace {

using Kind = ui::ClipboardEntry::Kind;

QByteArray bytes_of(const std::vector<std::uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

std::optional<QString> image_format(const QMimeData& mime) {
    QStringList formats = mime.formats();
    // PNG wins wherever it stands in the list; otherwise the first image format offered is taken:
    // jpeg, bmp gives jpeg, while bmp, png gives png.
    if (formats.contains(QStringLiteral("image/png"))) return QStringLiteral("image/png");
    for (const QString& f : formats)
        if (f.startsWith(QStringLiteral("image/"))) return f;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<QMimeData> to_mime_data(const ui::ClipboardItem& item) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& e : item.entries) {
        switch (e.kind) {
            case Kind::Text:
                if (!mime->hasText()) mime->setText(to_qstring(e.text));
                break;
            case Kind::Paths:
                for (const auto& p : e.paths) urls.push_back(file_url(p));
                break;
            case Kind::Image:
                if (!e.mime_type.empty()) mime->setData(to_qstring(e.mime_type), bytes_of(e.bytes));
                break;
        }
    }
    // Set after the loop because setUrls() replaces the earlier list, and because hasText() also
    // answers true for URLs: set earlier, they would make a later text entry be skipped.
    if (!urls.isEmpty()) mime->setUrls(urls);
    return mime;
}

std::optional<ui::ClipboardItem> from_mime_data(const QMimeData& mime) {
    ui::ClipboardItem item;
    // Qt counts URLs as text too; only real text is taken as text.
    if (mime.hasFormat(QStringLiteral("text/plain"))) item.entries.push_back(ui::ClipboardEntry::of_text(from_qstring(mime.text())));
    std::vector<std::filesystem::path> paths;
    // Addresses that are not local files, such as web links, make no path entry.
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) paths.push_back(path_from_qstring(url.toLocalFile()));
    if (!paths.empty()) item.entries.push_back(ui::ClipboardEntry::of_paths(std::move(paths)));
    if (auto format = image_format(mime)) {
        QByteArray data = mime.data(*format);
        if (!data.isEmpty())
            item.entries.push_back(ui::ClipboardEntry::of_image(
                from_qstring(*format), std::vector<std::uint8_t>(data.begin(), data.end())));
    }
    if (item.entries.empty()) return std::nullopt;
    return item;
}

}  // namespace lorv::qt
