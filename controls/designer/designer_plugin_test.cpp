// The Designer plugin as Designer uses it: loaded from its file with QPluginLoader, asked for
// its widgets, and every widget created through it on a form.
#include <QIcon>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

#include "controls/tests/qt_test_support.h"

namespace {

struct Expected {
    const char* name;
    const char* includeFile;
    bool hasId;  // Designer must offer the "ID" property
};

const Expected kExpected[] = {
    {"Varnel::Quendril", "<controls/Quendril.h>", false},
    {"Varnel::VQPump", "<controls/VQPump.h>", true},
    {"Varnel::VQTank", "<controls/VQTank.h>", true},
};

// The build's plugin, or the one VARNEL_DESIGNER_PLUGIN names (an installed copy).
QString PluginPath() {
    const QByteArray path = qgetenv("VARNEL_DESIGNER_PLUGIN");
    return path.isEmpty() ? QStringLiteral(VARNEL_DESIGNER_PLUGIN_BUILT) : QString::fromLocal8Bit(path);
}

// What a new instance on a form starts with: the class, object name and size of domXml().
struct DomDefaults {
    QString className;
    QString objectName;
    QSize size;
};

DomDefaults ParseDomXml(const QString& xml) {
    DomDefaults d;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        if (r.name() == QLatin1String("widget") && d.className.isEmpty()) {
            d.className = r.attributes().value(QLatin1String("class")).toString();
            d.objectName = r.attributes().value(QLatin1String("name")).toString();
        } else if (r.name() == QLatin1String("width")) {
            d.size.setWidth(r.readElementText().toInt());
        } else if (r.name() == QLatin1String("height")) {
            d.size.setHeight(r.readElementText().toInt());
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xml.toStdString();
    return d;
}

class DesignerPluginTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        App();
        loader_ = new QPluginLoader(PluginPath());
        collection_ = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader_->instance());
    }

    void SetUp() override {
        ASSERT_NE(collection_, nullptr) << "cannot load " << PluginPath().toStdString() << " as a widget collection: "
                                        << loader_->errorString().toStdString();
        widgets_ = collection_->customWidgets();
        ASSERT_EQ(widgets_.size(), std::size(kExpected));
    }

    static inline QPluginLoader* loader_ = nullptr;  // kept loaded to the end of the program
    static inline QDesignerCustomWidgetCollectionInterface* collection_ = nullptr;
    QList<QDesignerCustomWidgetInterface*> widgets_;
};

TEST_F(DesignerPluginTest, ListsTheThreeWidgetsForTheWidgetBox) {
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        QDesignerCustomWidgetInterface* w = widgets_[static_cast<qsizetype>(i)];
        SCOPED_TRACE(kExpected[i].name);
        EXPECT_EQ(w->name(), QLatin1String(kExpected[i].name));
        EXPECT_EQ(w->includeFile(), QLatin1String(kExpected[i].includeFile));
        EXPECT_EQ(w->group(), QLatin1String("Varnel Forecourt"));
        EXPECT_FALSE(w->toolTip().isEmpty());
        EXPECT_FALSE(w->whatsThis().isEmpty());
        EXPECT_FALSE(w->isContainer());
        // The library's toolbox image, as it is: 16 x 16, opaque.
        const QIcon icon = w->icon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        EXPECT_FALSE(icon.pixmap(16, 16).hasAlphaChannel());
    }
}

TEST_F(DesignerPluginTest, CreatesEveryWidgetOnAFormAtItsDefaultGeometry) {
    QWidget form;
    for (QDesignerCustomWidgetInterface* w : widgets_) {
        SCOPED_TRACE(w->name().toStdString());
        const DomDefaults dom = ParseDomXml(w->domXml());
        EXPECT_EQ(dom.className, w->name());
        EXPECT_FALSE(dom.objectName.isEmpty());

        QWidget* widget = w->createWidget(&form);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), &form);
        EXPECT_EQ(QLatin1String(widget->metaObject()->className()), w->name());
        // The default geometry is the widget's fixed size, the size it has once made.
        EXPECT_FALSE(dom.size.isEmpty());
        EXPECT_EQ(dom.size, widget->sizeHint());
        EXPECT_EQ(widget->size(), dom.size);
    }
}

TEST_F(DesignerPluginTest, PumpAndTankOfferTheirIdInThePropertyEditor) {
    QWidget form;
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        if (!kExpected[i].hasId) continue;
        SCOPED_TRACE(kExpected[i].name);
        QWidget* widget = widgets_[static_cast<qsizetype>(i)]->createWidget(&form);
        ASSERT_NE(widget, nullptr);
        const int index = widget->metaObject()->indexOfProperty("ID");
        ASSERT_GE(index, 0);
        const QMetaProperty id = widget->metaObject()->property(index);
        EXPECT_TRUE(id.isWritable());
        EXPECT_TRUE(id.isDesignable());
        // Designer edits what it writes: a value set through the property reads back.
        ASSERT_TRUE(widget->setProperty("ID", 7));
        EXPECT_EQ(widget->property("ID").toInt(), 7);
    }
}

}  // namespace
