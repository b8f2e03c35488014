// extract_bench_launcher COMMAND [ARGUMENT]...: runs the command in a child
// and prints its figures (see child_measure.h). A program of its own, small,
// so that the child's peak memory starts from almost nothing.
#include <cstdio>

#include "extract/child_measure.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bench::ChildMeasure measure = bench::RunMeasured(std::vector<std::string>(argv + 1, argv + argc));
    std::fputs(bench::FormatMeasure(measure).c_str(), stdout);
    return 0;
}
