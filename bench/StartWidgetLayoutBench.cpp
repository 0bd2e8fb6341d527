// The start page's layouts: a drag update computes the committed and the displayed layout.
#include <benchmark/benchmark.h>

#include "core/model/Personalization.h"
#include "core/start/StartPageSnapshot.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"

namespace {

using namespace mirl;

Personalization allFourteen() {
    Personalization p;
    p.widgets.clear();
    for (auto kind : allStartWidgetKinds()) p.widgets.push_back(toString(kind));
    for (const auto& id : p.widgets)
        (*p.widgetSizes)[id] = id == "pins" ? StartWidgetSize::tall : StartWidgetSize::square;
    return p;
}

// Goal: a drag update (moveWidget and two layouts) under 0.2 ms.
void BM_DragUpdate(benchmark::State& state) {
    StartPageSnapshot snapshot;
    snapshot.personalization = allFourteen();
    StartPageState page;
    page.editing = true;
    page.dragged = "notes";
    int step = 0;
    for (auto _ : state) {
        page.dropPosition = StartWidgetPosition{step % 4, (step / 4) % 8, 0};
        ++step;
        benchmark::DoNotOptimize(startPageInputs(snapshot, page, 1000));
    }
}
BENCHMARK(BM_DragUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
