// The game's accessible interfaces made for its widgets, and roles for widgets that need them.
#include "accessible_factory.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

#include "field_picture.h"
#include "field_table_accessible.h"
#include "screen_reader_status.h"

namespace kelvaro {

namespace {

constexpr char kRoleProperty[] = "kelvaroAccessibleRole";
// Set on a widget whose name changes are never told; its name is there whenever it is asked for.
constexpr char kQuietNameProperty[] = "kelvaroQuietName";

// Whoever took the accessibility events before the game's filter did (a test's recorder), or
// none: then the platform's bridge to the screen reader.
QAccessible::UpdateHandler NextHandler = nullptr;

void PassOn(QAccessibleEvent* event);

// Every accessibility event, less the name changes of the widgets asked to keep them quiet.
void KeepQuietNamesQuiet(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged) {
        if (const QObject* object = event->object();
            object != nullptr && object->property(kQuietNameProperty).toBool()) {
            return;
        }
    }
    PassOn(event);
}

void PassOn(QAccessibleEvent* event) {
    if (NextHandler != nullptr) {
        NextHandler(event);
        return;
    }
    // The platform's bridge is reached with no handler installed, so it is taken out for the
    // moment the event passes. A table model change thus reaches its table's modelChange twice;
    // the field's table keeps no rows to shift, and the game has no item views.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(KeepQuietNamesQuiet);
}

// A widget given its role by SetAccessibleRole; a link is pressed through its Clicked() signal.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Link) {
            names.prepend(pressAction());
        }
        return names;
    }
    void doAction(const QString& name) override {
        if (role() == QAccessible::Link && name == pressAction()) {
            QMetaObject::invokeMethod(widget(), "Clicked");
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;  // asked once, for the object's own class
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* field = qobject_cast<FieldPictureWidget*>(widget)) {
        return new FieldTableAccessible(field);
    }
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) {
        return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(Factory);
    }
    // Installed again by every call, after anything that replaced it.
    if (const QAccessible::UpdateHandler before =
            QAccessible::installUpdateHandler(KeepQuietNamesQuiet);
        before != KeepQuietNamesQuiet) {
        NextHandler = before;
    }
    ScreenReaderStatus::FollowSessionBus();
}

void KeepNameChangesQuiet(QWidget& widget) {
    widget.setProperty(kQuietNameProperty, true);
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    widget.setProperty(kRoleProperty, static_cast<int>(role));
    // A label tells its text while it is being made, which leaves an interface of its base class
    // behind; the next one asked for is made with the role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made != nullptr && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace kelvaro
