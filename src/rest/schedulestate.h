// Where a scheduled request of the appliance stands; CRISInterface keeps one
// per process, Idle at its start.
#pragma once

enum ScheduleState {
    SCHEDULE_IDLE = 1,
    SCHEDULE_PENDING = 2,
    SCHEDULE_COULD_NOT_HONOR = 3,
    SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY = 4,
    SCHEDULE_WAITING_FOR_RETRY_STAGE_AND_DEPLOY = 5,
    SCHEDULE_WAITING_FOR_DEPLOY = 6,
    SCHEDULE_DEPLOY_IN_PROGRESS = 7,
    SCHEDULE_COMPLETED = 8,
};
