#pragma once
// Conversions between the framework's value types and Qt's.

#include "lorv_ui/color.hpp"
#include "lorv_ui/geometry.hpp"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <string>
#include <string_view>

namespace lorv::qt {

inline QColor to_qcolor(const ui::Hsla& c) {
    ui::Rgba rgba = c.to_rgba();
    return QColor(rgba.r, rgba.g, rgba.b, rgba.a);
}

inline QPointF to_qpoint(ui::Point p) { return {p.x, p.y}; }
inline QSizeF to_qsize(ui::Size s) { return {s.width, s.height}; }
inline QRectF to_qrect(const ui::Bounds& b) { return {b.origin.x, b.origin.y, b.size.width, b.size.height}; }

inline ui::Point from_qpoint(QPointF p) { return {float(p.x()), float(p.y())}; }
inline ui::Size from_qsize(QSizeF s) { return {float(s.width()), float(s.height())}; }
inline ui::Bounds from_qrect(const QRectF& r) { return {from_qpoint(r.topLeft()), from_qsize(r.size())}; }

inline QString to_qstring(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string from_qstring(const QString& s) { return s.toStdString(); }

// Paths are bytes on Linux; Qt takes them in the local 8-bit encoding.
inline QString path_to_qstring(const std::filesystem::path& p) { return QString::fromLocal8Bit(p.native()); }
inline std::filesystem::path path_from_qstring(const QString& s) { return std::filesystem::path(s.toLocal8Bit().toStdString()); }
// A file's address. Qt reads a path that starts with two slashes as a
// network share ("//tmp/x" as host "tmp"); here, as the kernel reads it,
// it is the same path with one.
inline QUrl file_url(const std::filesystem::path& p) {
    QString local = path_to_qstring(p);
    qsizetype extra = 0;
    while (extra + 1 < local.size() && local[extra] == u'/' && local[extra + 1] == u'/') ++extra;
    return QUrl::fromLocalFile(local.mid(extra));
}

}  // namespace lorv::qt
