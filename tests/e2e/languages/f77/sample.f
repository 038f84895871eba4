C     print the squares, then stop
c     do not stop: end do comes next
*     intent(out) a
      program squares
      integer i
      character*9 msg
      msg = 'it''s done'
      do 10 i = 1, 3
        print *, 'do not stop', i
   10 continue
      write (*, '(a)') "end program"
      print *, 'a lone quote
      end
