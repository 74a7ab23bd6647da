// The Qt Designer plugin of Varnel: one collection that puts the Quendril component and the
// VQPump and VQTank widgets into Designer's widget box, each with its toolbox icon, group,
// tooltip, "what's this" text, the include file a host writes and its fixed size as the default
// geometry.
//
// The plugin links libVarnel.so and nothing of the library's internals: the icons are the
// library's own toolbox images, read from its resources, and the widgets Designer creates are
// the library's classes. Designer loads the plugin on its GUI thread and calls it there only.
#pragma once

#include <QList>
#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

namespace Varnel::Designer {

class VarnelWidgets : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QDesignerCustomWidgetCollectionInterface_iid)
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit VarnelWidgets(QObject* parent = nullptr);
    ~VarnelWidgets() override;

    // One interface per widget, in the widget box's order; owned by the collection.
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override;

private:
    QList<QDesignerCustomWidgetInterface*> _widgets;
};

}  // namespace Varnel::Designer
