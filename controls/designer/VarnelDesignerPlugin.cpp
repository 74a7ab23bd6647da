/*
 * Builds Designer's entries for the Varnel widgets from one static table, one row per widget. The
 * collection's constructor makes one WidgetPlugin per row in table order and owns them until its
 * destructor deletes them. Each plugin keeps a reference to its row, answers Designer's text and
 * icon questions from it, and creates widgets through the row's factory function. Its default
 * geometry comes from a temporary instance's size hint, so it follows the widget's own size.
 */
#include "controls/designer/VarnelDesignerPlugin.h"

#include <QIcon>
#include <QPixmap>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/VQTank.h"

namespace Varnel::Designer {
namespace {

// Every entry answers with this one group, so Designer lists all the widgets together in one
// section of the widget box.
const QString kGroup = QStringLiteral("Varnel Forecourt");

struct WidgetDescription {
    const char* className;   // as Designer and uic write it, namespace included
    const char* objectName;  // the name a new instance on a form starts from
    const char* includeFile; // in angle brackets: uic writes #include <...>
    const char* icon;        // the toolbox image in libVarnel.so's resources (16 x 16, opaque)
    const char* toolTip;
    const char* whatsThis;
    // Returns a new widget under `parent`; with a null parent, as domXml passes, the caller owns
    // the widget.
    QWidget* (*create)(QWidget* parent);
};

// The order of the rows is the order customWidgets() returns, and the tests match the plugins to
// their expected names by index.
const WidgetDescription kWidgets[] = {
    {"Varnel::Quendril", "quendril", "<controls/Quendril.h>", ":/Varnel/Quendril.bmp",
     "Quendril: the forecourt controller client component",
     "The client component through which the form reaches a forecourt controller. Log on "
     "through it (ClientLogon); it keeps the session alive, logs on again after a lost "
     "connection, and turns the controller's events into its signals and into the registered "
     "VQPump and VQTank widgets. It shows only its face on the form.",
     [](QWidget* parent) -> QWidget* { return new Varnel::Quendril(parent); }},
    {"Varnel::VQPump", "vqPump", "<controls/VQPump.h>", ":/Varnel/VQPump.bmp",
     "VQPump: one pump of the forecourt",
     "Shows one pump of the forecourt controller (status, running sale, grade, nozzle and "
     "stacked deliveries) and lets the operator act on it. Set ID to the controller's pump ID "
     "and register the widget with a Quendril component (AddVQPump). Fixed size.",
     [](QWidget* parent) -> QWidget* { return new Varnel::VQPump(parent); }},
    {"Varnel::VQTank", "vqTank", "<controls/VQTank.h>", ":/Varnel/VQTank.bmp",
     "VQTank: one tank of the forecourt",
     "Shows one fuel tank of the forecourt controller (product and water levels, ullage, volume "
     "and temperature) and takes deliveries and dips. Set ID to the controller's tank ID and "
     "register the widget with a Quendril component (AddVQTank). Fixed size.",
     [](QWidget* parent) -> QWidget* { return new Varnel::VQTank(parent); }},
};

class WidgetPlugin final : public QDesignerCustomWidgetInterface {
public:
    // Keeps only a reference, so the description must outlive the plugin; every plugin here refers
    // to a row of the static kWidgets.
    explicit WidgetPlugin(const WidgetDescription& description) : _d(description) {}

    QString name() const override { return QString::fromLatin1(_d.className); }
    QString group() const override { return kGroup; }
    QString toolTip() const override { return QString::fromUtf8(_d.toolTip); }
    QString whatsThis() const override { return QString::fromUtf8(_d.whatsThis); }
    QString includeFile() const override { return QString::fromLatin1(_d.includeFile); }
    // The image is read from the resource path on each call; a path with no resource gives a null
    // pixmap and therefore a null icon.
    QIcon icon() const override { return QIcon(QPixmap(QString::fromLatin1(_d.icon))); }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override { return _d.create(parent); }
    bool isInitialized() const override { return _initialized; }
    // The form editor is not used; the call only records that it happened, so isInitialized()
    // reports true from then on.
    void initialize(QDesignerFormEditorInterface*) override { _initialized = true; }

    // A new instance starts at the widget's own size: its size hint, read from a throw-away
    // instance so that it follows the widget.
    QString domXml() const override {
        // Each call builds a whole parentless widget and destroys it on return. For a size hint of
        // 120 x 80 the rect reads width 120 and height 80.
        const std::unique_ptr<QWidget> probe(_d.create(nullptr));
        const QSize size = probe->sizeHint();
        // The two-argument arg() fills %1 and %2 in one pass, so any marker-like text in the class
        // name is not substituted again by the later width and height calls.
        return QStringLiteral(
                   "<ui language=\"c++\">\n"
                   " <widget class=\"%1\" name=\"%2\">\n"
                   "  <property name=\"geometry\">\n"
                   "   <rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect>\n"
                   "  </property>\n"
                   " </widget>\n"
                   "</ui>\n")
            .arg(name(), QString::fromLatin1(_d.objectName))
            .arg(size.width())
            .arg(size.height());
    }

private:
    const WidgetDescription& _d;
    bool _initialized = false;
};

}  // namespace

VarnelWidgets::VarnelWidgets(QObject* parent) : QObject(parent) {
    // One plugin per table row, appended in table order.
    for (const WidgetDescription& d : kWidgets) _widgets.append(new WidgetPlugin(d));
}

// The collection owns the plugins; pointers obtained from customWidgets() are invalid after this.
VarnelWidgets::~VarnelWidgets() { qDeleteAll(_widgets); }

// Returns a copy of the pointer list; ownership stays with the collection.
QList<QDesignerCustomWidgetInterface*> VarnelWidgets::customWidgets() const { return _widgets; }

}  // namespace Varnel::Designer
