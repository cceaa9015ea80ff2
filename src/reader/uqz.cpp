#include "uqz.h"
