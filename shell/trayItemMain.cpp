#include "shell/trayItemMain.h"

#include "common/TextCompare.h"
#include "shell/ResourcePictures.h"
#include "shell/windowMain.h"

namespace VelmoraBundle {

namespace {
constexpr const char* exitItem = "Exit";
}

trayItemMain::trayItemMain(platform::Controls& controls, windowMain* parent,
                           const std::filesystem::path& resources)
    : parent(parent), controls(controls), item(controls.CreateTrayItem()) {
    item->SetIcon(ResourcePicture(controls, resources, "logo_50x50.png"));
    item->SetTooltip("VelmoraBundle Demo");
    item->SetMenu({exitItem});
    item->SetEvents(this);
}

trayItemMain::~trayItemMain() {
    item->SetEvents(nullptr);
}

void trayItemMain::Pressed(int code) {
    switch (code) {
    case platform::TrayDoubleClick:
        if (parent) {
            parent->Window().Show(nullptr);
        }
        break;
    case platform::TrayRightButton: {
        if (const auto chosen = controls.PopUpMenu({exitItem})) {
            MenuChosen(*chosen);
        }
        break;
    }
    default:
        break;
    }
}

void trayItemMain::MenuChosen(const std::string& item) {
    if (EqualIgnoringCase(item, exitItem) && parent) {
        parent->isClosing = true;
        parent->Quit();
    }
}

} // namespace VelmoraBundle
