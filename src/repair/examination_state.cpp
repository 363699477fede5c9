/*
 * Holds the shared examination state; a reset zeroes its counts and clears fat2SignatureOk.
 */
#include "repair/examination_state.h"

ExaminationState examination;

void ResetExaminationState() { examination = ExaminationState{}; }
