# Front-end cases: the start-up lines, prompts, line handling, exit lines and
# refused Singmaster descriptions. Inputs and whole expected outputs are in
# tests/data/frontend_*; the cubes are short scrambles, so each case takes about the time of
# loading the pruning table.

# Start-up: "initializing memory.", "initializing tables" with 57 dots, the loading line with
# 13 dots and the "\r" line, then the prompt without a line end. The options change none of it.
e2e_case(frontend_exit_x frontend_exit_x_input.txt frontend_startup_expected.txt)
e2e_case(frontend_startup_options frontend_exit_x_input.txt frontend_startup_expected.txt + -s -t2 +3)
# End of input at the first read ends the process with status 0.
e2e_case(frontend_eof frontend_eof_input.txt frontend_startup_expected.txt)
# Only the first character counts: "xit" and "x R U" end the process; the next line is unread.
e2e_case(frontend_exit_xit frontend_exit_xit_input.txt frontend_startup_expected.txt)
e2e_case(frontend_exit_x_moves frontend_exit_x_moves_input.txt frontend_startup_expected.txt)
# Empty lines and "\r\n"-only lines print nothing but the next prompt; "\r\n" is cut.
e2e_case(frontend_empty_lines frontend_empty_lines_input.txt frontend_empty_lines_expected.txt)
# A line starting with "X", and one starting with " x", go to the parser, which refuses the
# rotations.
e2e_case(frontend_upper_x frontend_upper_x_input.txt frontend_upper_x_expected.txt)
# A line of 300 characters is read as 255 and 45; a second piece starting with "x" ends the
# process, any other is solved as the next line.
e2e_case(frontend_long_exit frontend_long_exit_input.txt frontend_long_exit_expected.txt)
e2e_case(frontend_long_two frontend_long_two_input.txt frontend_long_two_expected.txt)
# A last line without a line end is solved, then end of input ends the process.
e2e_case(frontend_no_line_end frontend_no_line_end_input.txt frontend_no_line_end_expected.txt)
# " b\rc" without a line feed: the carriage return as last but one character cuts it to " b".
e2e_case(frontend_cr_inside frontend_cr_inside_input.txt frontend_cr_inside_expected.txt)
# " b\r" without a line feed keeps its carriage return (echoed with it), which the parser
# refuses.
e2e_case(frontend_cr_last frontend_cr_last_input.txt frontend_cr_last_expected.txt)
# Comments after "(" and "//" are echoed but not parsed.
e2e_case(frontend_comments frontend_comments_input.txt frontend_comments_expected.txt)
# Refused Singmaster descriptions: one "invalid cube: " line each, no search, then the prompt.
e2e_case(frontend_invalid frontend_invalid_input.txt frontend_invalid_expected.txt)
# Lines that are no cube are refused with the reason: turns of other notations, other
# characters, Singmaster texts and facelet strings with a typo; valid facelet strings are
# solved. Exactly 54 face letters make a facelet string; 53 or 55 are a move sequence.
e2e_case(frontend_refusals refusals_input.txt refusals_expected.txt)
# The solved cube, however it is given, has the empty solution; "+1" goes on to bound 2.
e2e_case(frontend_solved solved_input.txt solved_expected.txt)
e2e_case(frontend_solved_plus1 solved_input.txt solved_plus1_expected.txt +1)
