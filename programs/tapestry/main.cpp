#include "host/common/main_entry.h"
#include "programs/tapestry/tapestry_info.h"

int main(int argc, char** argv) {
    return host::RunMain(argc, argv, programs::tapestry::kTapestryInfo);
}
