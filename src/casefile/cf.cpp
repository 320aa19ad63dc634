// Case-file access layer (placeholder until the layer lands).
#include "casefile/cf.hpp"
