#include "uqzitem.h"
