# Goals other than the solved cube: whole outputs of named goals, a pattern, eo and dr, a
# position to solve to and both together; the solutions checked against the solver itself, the
# JSON objects against the console, and the same output on any thread count.
set(GOAL_PATTERN "....U........R.......FF.F..D..DD.D.....LLLLLL....BB..B")
e2e_case(goal_cross_plus goal_input.txt goal_cross_plus.txt + --goal cross)
e2e_case(goal_pattern_htm_plus goal_input.txt goal_pattern_htm_plus.txt --htm + --goal ${GOAL_PATTERN})
e2e_case(goal_dr_htm goal_input.txt goal_dr_htm.txt --htm --goal dr)
e2e_case(goal_eo_plus_s goal_input.txt goal_eo_plus_s.txt --goal eo + -s)
e2e_case(goal_to_plus goal_input.txt goal_to_plus.txt + --to "R U R' U'")
e2e_case(goal_2x2x2_to_htm goal_input.txt goal_2x2x2_to_htm.txt --htm --goal 2x2x2 --to "F2 U")
foreach(name goal_pattern_htm_plus goal_dr_htm goal_2x2x2_to_htm)
  set_tests_properties(e2e_${name} PROPERTIES FIXTURES_REQUIRED "prun_table;htm_table")
endforeach()

# goal_check(NAME ARGS...): every solution reaches the target, --to is the plain solver after
# the inverse of its moves, a pattern of every sticker is --to (see goal_check.py).
require_data(goal_moves_input.txt)
function(goal_check name)
  add_test(NAME e2e_goal_check_${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/goal_check.py $<TARGET_FILE:qtmsolve>
                   ${TABLE_DIR} ${DATA}/goal_moves_input.txt ${ARGN})
  set_tests_properties(e2e_goal_check_${name} PROPERTIES FIXTURES_REQUIRED "prun_table;htm_table")
endfunction()
goal_check(to_plus + --to "R U R' U'")
goal_check(to_htm_plus1 --htm +1 --to "F R2 D'")
goal_check(cross_to_htm_plus1 --htm +1 --goal cross --to "F2 U")
goal_check(pattern_plus1 +1 -s --goal ${GOAL_PATTERN})
goal_check(dr_plus1 +1 --goal dr)
goal_check(eo_htm_plus_s --htm + -s --goal eo)
goal_check(solved_pattern_plus + --goal UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB)
goal_check(position_htm_plus --htm + --goal UUUUUULLLURRURRURRFFFFFFFFFRRRDDDDDDLLDLLDLLDBBBBBBBBB)

foreach(case "cross_to_plus;+;--goal;cross;--to;U" "htm_dr;--htm;--goal;dr")
  list(POP_FRONT case name)
  add_test(NAME e2e_json_goal_${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/json_check.py $<TARGET_FILE:qtmsolve>
                   ${TABLE_DIR} ${DATA}/goal_input.txt ${case})
  set_tests_properties(e2e_json_goal_${name} PROPERTIES FIXTURES_REQUIRED "prun_table;htm_table")
endforeach()

threads_case(goal_dr_plus goal_threads_input.txt --goal dr +)
threads_case(goal_2x2x3 goal_threads_input.txt --goal 2x2x3)
threads_case(goal_htm_dr_plus1_s goal_threads_input.txt --htm --goal dr +1 -s)
threads_case(goal_htm_2x2x3_plus goal_threads_input.txt --htm --goal 2x2x3 +)
foreach(name goal_htm_dr_plus1_s goal_htm_2x2x3_plus)
  set_tests_properties(threads_${name} PROPERTIES FIXTURES_REQUIRED "prun_table;htm_table")
endforeach()
