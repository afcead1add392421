#pragma once
// Stand-ins for the desktop on the private session bus: the settings portal
// and a file manager, each on a bus connection of its own (so calls to them
// travel through the bus daemon as they would to the real ones), and a
// catcher for the URLs the desktop would be asked to open.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <utility>
#include <vector>

namespace lorv::qt::testing {

class FakePortal : public QDBusVirtualObject {
public:
    // Serves `settings` (group, key -> value) as the settings portal.
    explicit FakePortal(std::map<std::pair<QString, QString>, QVariant> settings);
    ~FakePortal() override;
    bool registered() const { return registered_; }
    // Changes a setting and announces it like the portal does.
    void change(const QString& group, const QString& key, const QVariant& value);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection bus_;
    std::map<std::pair<QString, QString>, QVariant> settings_;
    bool registered_ = false;
};

class FakeFileManager : public QDBusVirtualObject {
public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool registered() const { return registered_; }
    std::vector<QStringList> shown;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

// A notification service: records what it is asked to show and close, and
// says that the user clicked a notice the way the real ones do.
class FakeNotifications : public QDBusVirtualObject {
public:
    struct Shown {
        QString app_name, summary, body;
        QStringList actions;
        uint id = 0;
    };
    explicit FakeNotifications(QStringList capabilities);
    ~FakeNotifications() override;
    bool registered() const { return registered_; }
    std::vector<Shown> shown;
    std::vector<uint> closed;
    void click(uint id, const QString& action = QStringLiteral("default"));
    void dismiss(uint id);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection bus_;
    QStringList capabilities_;
    bool registered_ = false;
    uint next_id_ = 0;
};

// Takes the place of the desktop's handler of a URL scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme);
    ~UrlCatcher() override;
    std::vector<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }

private:
    QString scheme_;
};

}  // namespace lorv::qt::testing
