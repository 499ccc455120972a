#pragma once
// Every action in one include.
#include "platform/scene/Action.h"
#include "platform/actions/ActionEase.h"
#include "platform/actions/ActionInstant.h"
#include "platform/actions/ActionInterval.h"
#include "platform/scene/ActionManager.h"
