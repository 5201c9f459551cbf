#include "config/ServiceControl.h"

// Only Windows has a Service Control Manager: elsewhere the panel is not built.
TServiceControlFactory SystemServiceControl()
{
    return nullptr;
}
