#include "tagattr.h"
