! print the squares, then stop
PROGRAM squares
  IMPLICIT NONE
  INTEGER :: i
  REAL(KIND=8) :: x
  CHARACTER(LEN=*), PARAMETER :: msg = "it's done"
  DO i = 1, 3
    x = SQRT(REAL(i, KIND=8))
    PRINT *, 'do not stop: ', i, x  ! end do comes next
  END DO
  IF (i .GT. 3 .AND. x /= 0.0d0) THEN
    WRITE (*, "(a)") "end program", msg
  END IF
END PROGRAM squares
#ifdef with_halves
MODULE halves
  USE, INTRINSIC :: ISO_C_BINDING, ONLY: C_DOUBLE
  IMPLICIT NONE
CONTAINS
  PURE ELEMENTAL FUNCTION half(x) RESULT(y)
    REAL(C_DOUBLE), VALUE :: x
    REAL(C_DOUBLE) :: y
    y = x / 2
  END FUNCTION half
  SUBROUTINE halve_all(a) BIND(c)
    REAL(C_DOUBLE), CONTIGUOUS, INTENT(INOUT) :: a(:)
    a = half(a)
  END SUBROUTINE halve_all
END MODULE halves
#endif
PRINT *, 'a string that goes on &
  &past the end do of its line'
PRINT *, 'a lone quote
total = SUM (values) + t%sum + SIGN(1, n); error = 0
IF (error /= 0) ERROR STOP
INTEGER(KIND=4) :: len; n = LEN_TRIM(s, KIND=8) + len
END PROGRAM
