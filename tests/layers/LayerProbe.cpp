// One header of a layer, named by KV_PROBE_HEADER: the layering test compiles this with and
// without a declared edge to that layer.
#include KV_PROBE_HEADER
