#pragma once
// The main window of {{APP_TITLE}}: the host view with this application's project settings.
#include <VelmoraBundle/View.h>

class windowMain : public VelmoraBundle::View {
public:
    explicit windowMain(VelmoraBundle::platform::Platform& platform);

protected:
    void Opening() override;
    void LinkPressed(const std::string& url) override;
    void MessageReceived(const std::string& name, const VelmoraBundle::Json& parameters) override;
};
