#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

// The main of a benchmark that needs widgets: offscreen unless a platform is given, and beforeExit
// frees what must go while the application object still exists.
inline int RunWidgetBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
